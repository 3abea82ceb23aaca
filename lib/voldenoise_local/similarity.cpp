/*
 * Gives the test of similarity_row.h external linkage, for a single candidate and for a whole row,
 * and chooses the row kernel at run time. Both kernels give the same answers, so the choice
 * affects speed only.
 */
#include "voldenoise_local/similarity.h"

#include "core/cpu.h"
#include "voldenoise_local/similarity_row.h"

namespace voxbox::detail {

bool voldenoise_local_candidate_similar(double value_n, double mean_c, double mean_n, double variance_c,
                                        double variance_n, double volume_max) {
  return similar(value_n, mean_c, mean_n, variance_c, variance_n, volume_max);
}

void similar_row_plain(const double *value, const double *mean, const double *variance,
                       int32_t len, const centre_statistics &c, bool *similar) {
  similar_row_of(value, mean, variance, len, c, similar);
}

similar_row_fn pick_similar_row() {
#if defined(__x86_64__)
  if (cpu::has_avx2()) return similar_row_avx2;
#endif
  // Also reached on x86-64 when the processor lacks AVX2.
  return similar_row_plain;
}

}  // namespace voxbox::detail
