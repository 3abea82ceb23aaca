// The cheap test that decides which candidates of a search row are compared
// block by block: local mean and variance above the statistics floor, and
// both ratios to the centre's strictly inside their bounds (selection.h).
#ifndef VOXBOX_VOLDENOISE_PRESELECT_H
#define VOXBOX_VOLDENOISE_PRESELECT_H

#include <cstdint>

namespace voxbox::detail {

struct preselection {
  double mean_centre, variance_centre;  // the centre's local mean and variance
};

// Writes to accepted, in increasing order, every q < len for which candidate
// q of the row (mean[q], variance[q]) passes:
//   mean[q] > 1e-5, variance[q] > 1e-5,
//   0.95 < centre mean / mean[q] < 1/0.95 and 0.5 < centre variance / variance[q] < 1/0.5;
// returns their number.
using preselect_fn = int32_t (*)(const double *mean, const double *variance, int32_t len,
                                 const preselection &p, int32_t *accepted);

// The plain path, and the same results with AVX2, four candidates per
// instruction (x86-64 only, where the processor has AVX2).
int32_t preselect_row_plain(const double *mean, const double *variance, int32_t len,
                            const preselection &p, int32_t *accepted);
int32_t preselect_row_avx2(const double *mean, const double *variance, int32_t len,
                           const preselection &p, int32_t *accepted);

// The variant this processor runs (core/cpu.h decides).
preselect_fn pick_preselect_row();

}  // namespace voxbox::detail

#endif
