/*
 * Measures how far one centre block lies from many candidate blocks by walking them all in step.
 * The entry turns the run-time half size into a template argument, a middle layer splits the
 * candidates into groups of four and a remainder, and the innermost one sums the squared
 * differences.
 */
#include "voldenoise/block_batch.h"

#include "denoise_common/block_walk.h"

namespace voxbox::detail {

namespace {

// L candidates side by side: their sums are independent chains, so they
// overlap in the pipeline (and may share SIMD lanes) while each one adds its
// terms in the element order of block_distance.
template <int F, int L>
void distances_side_by_side(const double *volume, std::ptrdiff_t centre,
                            const std::ptrdiff_t *candidates, int32_t half, std::ptrdiff_t nx,
                            std::ptrdiff_t plane, double *distances) {
  const int32_t f = half_size<F>(half);
  // Steps from a block's centre back to its lowest corner: with f = 1, nx = 10 and plane = 100
  // that is 1 + 10 + 100 = 111 elements.
  const std::ptrdiff_t to_corner = f + nx * f + plane * f;
  const double *a = volume + (centre - to_corner);
  const double *b[L];
  double sum[L];
  for (int l = 0; l < L; ++l) {
    b[l] = volume + (candidates[l] - to_corner);
    sum[l] = 0;
  }
  // One offset o serves the centre and the candidates alike, because their blocks lie in the same
  // volume with the same strides and none is mirrored.
  for_each_inside_element<F>(f, nx, plane, [&](std::size_t, std::ptrdiff_t o) {
    const double av = a[o];
    for (int l = 0; l < L; ++l) add_squared_difference(sum[l], av, b[l][o]);
  });
  for (int l = 0; l < L; ++l) distances[l] = sum[l] / block_element_count(f);
}

template <int F>
void distances_fixed(const double *volume, std::ptrdiff_t centre, const std::ptrdiff_t *candidates,
                     int32_t count, int32_t f, std::ptrdiff_t nx, std::ptrdiff_t plane,
                     double *distances) {
  constexpr int lanes = 4;
  int32_t m = 0;
  // For count = 10 this takes candidates 0 to 7 in two groups, and the loop below takes 8 and 9
  // singly.
  for (; m + lanes <= count; m += lanes)
    distances_side_by_side<F, lanes>(volume, centre, candidates + m, f, nx, plane, distances + m);
  for (; m < count; ++m)
    distances_side_by_side<F, 1>(volume, centre, candidates + m, f, nx, plane, distances + m);
}

}  // namespace

void block_distances_inside(const double *volume, std::ptrdiff_t centre,
                            const std::ptrdiff_t *candidates, int32_t count, int32_t f, int32_t nx,
                            int32_t ny, double *distances) {
  // Widened before multiplying, so a large slice cannot overflow 32 bits.
  const std::ptrdiff_t plane = static_cast<std::ptrdiff_t>(nx) * ny;
  with_half_size(f, [&](auto F) {
    distances_fixed<decltype(F)::value>(volume, centre, candidates, count, f, nx, plane,
                                        distances);
  });
}

}  // namespace voxbox::detail
