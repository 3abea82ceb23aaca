// Which candidates may stand in for a centre in the adaptive worker, tested
// for a whole search row at a time.
#ifndef VOXBOX_VOLDENOISE_LOCAL_SIMILARITY_H
#define VOXBOX_VOLDENOISE_LOCAL_SIMILARITY_H

#include <cstdint>

namespace voxbox::detail {

// Whether candidate n may stand in for centre c, from the voxel value at n and
// the local means and variances of both: n's value positive, its mean and
// variance above 1e-5, and then either the mean ratio within (0.95, 1/0.95),
// or the ratio of the means' distances to the volume maximum within
// (0.95, 1/0.95) together with the variance ratio within (0.5, 2). A ratio
// whose denominator is 0 fails.
bool voldenoise_local_candidate_similar(double value_n, double mean_c, double mean_n, double variance_c,
                                        double variance_n, double volume_max);

// The centre's side of the test.
struct centre_statistics {
  double mean, variance, volume_max;
};

// similar[q] = voldenoise_local_candidate_similar(value[q], c.mean, mean[q],
// c.variance, variance[q], c.volume_max) for every q < len.
using similar_row_fn = void (*)(const double *value, const double *mean, const double *variance,
                                int32_t len, const centre_statistics &c, bool *similar);

// The plain path, and the same code built for AVX2 (x86-64 only, where the
// processor has it).
void similar_row_plain(const double *value, const double *mean, const double *variance,
                       int32_t len, const centre_statistics &c, bool *similar);
void similar_row_avx2(const double *value, const double *mean, const double *variance,
                      int32_t len, const centre_statistics &c, bool *similar);

// The variant this processor runs (core/cpu.h decides).
similar_row_fn pick_similar_row();

}  // namespace voxbox::detail

#endif
