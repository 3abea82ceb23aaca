#include "denoise/block_batch.h"

namespace {

// L candidates side by side: their sums are independent chains, so they
// overlap in the pipeline (and may share SIMD lanes) while each one adds its
// terms in the element order of block_distance. F >= 0 fixes the half-size
// at compile time; F < 0 reads it from half.
template <int F, int L>
void distances_side_by_side(const double *volume, std::ptrdiff_t centre,
                            const std::ptrdiff_t *candidates, int32_t half, std::ptrdiff_t nx,
                            std::ptrdiff_t plane, double *distances) {
  const int32_t f = F >= 0 ? F : half;
  const std::ptrdiff_t to_corner = f + nx * f + plane * f;
  const double *a = volume + (centre - to_corner);
  const double *b[L];
  double sum[L];
  for (int l = 0; l < L; ++l) {
    b[l] = volume + (candidates[l] - to_corner);
    sum[l] = 0;
  }
  for (int32_t k = 0; k <= 2 * f; ++k)
    for (int32_t j = 0; j <= 2 * f; ++j) {
      const std::ptrdiff_t row = k * plane + j * nx;
      for (int32_t i = 0; i <= 2 * f; ++i) {
        const double av = a[row + i];
        for (int l = 0; l < L; ++l) {
          const double d = av - b[l][row + i];
          sum[l] = sum[l] + d * d;
        }
      }
    }
  const int32_t w = 2 * f + 1;
  const double elements = static_cast<double>(w * w * w);
  for (int l = 0; l < L; ++l) distances[l] = sum[l] / elements;
}

template <int F>
void distances_fixed(const double *volume, std::ptrdiff_t centre, const std::ptrdiff_t *candidates,
                     int32_t count, int32_t f, std::ptrdiff_t nx, std::ptrdiff_t plane,
                     double *distances) {
  constexpr int lanes = 4;
  int32_t m = 0;
  for (; m + lanes <= count; m += lanes)
    distances_side_by_side<F, lanes>(volume, centre, candidates + m, f, nx, plane, distances + m);
  for (; m < count; ++m)
    distances_side_by_side<F, 1>(volume, centre, candidates + m, f, nx, plane, distances + m);
}

}  // namespace

void block_distances_inside(const double *volume, std::ptrdiff_t centre,
                            const std::ptrdiff_t *candidates, int32_t count, int32_t f, int32_t nx,
                            int32_t ny, double *distances) {
  const std::ptrdiff_t plane = static_cast<std::ptrdiff_t>(nx) * ny;
  switch (f) {
    case 1: return distances_fixed<1>(volume, centre, candidates, count, f, nx, plane, distances);
    case 2: return distances_fixed<2>(volume, centre, candidates, count, f, nx, plane, distances);
    default: return distances_fixed<-1>(volume, centre, candidates, count, f, nx, plane, distances);
  }
}
