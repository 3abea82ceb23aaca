// The cheap test that decides which candidates of a search row are compared
// block by block: local mean and variance above 1e-5, and both ratios to the
// centre's strictly inside their bounds.
#ifndef VOXBOX_DENOISE_PRESELECT_H
#define VOXBOX_DENOISE_PRESELECT_H

#include <cstdint>

// A centre or candidate whose local mean or variance is not above this is
// neither searched nor compared.
constexpr double statistics_floor = 1e-05;
// Ratios of local means must lie strictly between 0.95 and 1/0.95, ratios of
// local variances strictly between 0.5 and 1/0.5.
constexpr double mean_ratio_bound = 0.95;
constexpr double variance_ratio_bound = 0.5;

struct preselection {
  double mean_centre, variance_centre;  // the centre's local mean and variance
  double mean_high, variance_high;      // 1/0.95 and 1/0.5, computed as reciprocals
};

// Writes to accepted, in increasing order, every q < len for which candidate
// q of the row (mean[q], variance[q]) passes:
//   mean[q] > 1e-5, variance[q] > 1e-5,
//   0.95 < centre mean / mean[q] < 1/0.95 and 0.5 < centre variance / variance[q] < 1/0.5;
// returns their number. Plain scalar path.
int32_t preselect_row_plain(const double *mean, const double *variance, int32_t len,
                            const preselection &p, int32_t *accepted);

// Same results with AVX2, four candidates per instruction; only where the CPU
// has AVX2.
int32_t preselect_row_avx2(const double *mean, const double *variance, int32_t len,
                           const preselection &p, int32_t *accepted);

using preselect_fn = int32_t (*)(const double *, const double *, int32_t, const preselection &,
                                 int32_t *);

// The fastest of the two this CPU runs.
preselect_fn pick_preselect_row();

#endif
