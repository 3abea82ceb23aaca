/*
 * Compares blocks, gathers weighted blocks into a buffer and spreads the buffer's average over the
 * volume. Each kernel treats positions outside the volume differently: distances mirror them,
 * gathering substitutes the centre's value, and storing skips them. For one centre the caller adds
 * its blocks first, then stores once with the sum of their weights. Nothing here clears the
 * buffer, so it must start at zero.
 */
#include "denoise_common/block_kernels.h"

#include "denoise_common/block_walk.h"

namespace voxbox::detail {

namespace {

// Sum of (a-b)^2 over two blocks, where value(p) gives the compared quantity
// of voxel p.
template <int F, class Value>
double block_square_sum(Value value, int32_t x, int32_t y, int32_t z, int32_t x2, int32_t y2,
                        int32_t z2, int32_t half, int32_t nx, int32_t ny, int32_t nz) {
  const int32_t f = half_size<F>(half);
  double sum = 0;
  // One offset o serves both blocks only while neither is folded at an edge, so both must lie
  // inside.
  if (block_inside(x, y, z, f, nx, ny, nz) && block_inside(x2, y2, z2, f, nx, ny, nz)) {
    const std::ptrdiff_t a0 = linear(x - f, y - f, z - f, nx, ny);
    const std::ptrdiff_t b0 = linear(x2 - f, y2 - f, z2 - f, nx, ny);
    for_each_inside_element<F>(f, nx, static_cast<std::ptrdiff_t>(nx) * ny,
                               [&](std::size_t, std::ptrdiff_t o) {
                                 add_squared_difference(sum, value(a0 + o), value(b0 + o));
                               });
    return sum;
  }
  // A block that lies inside passes through unchanged, since mirror_index returns in-range
  // coordinates as they are. With f = 1 and x = 0, offset -1 reads voxel 1.
  const int32_t xs[] = {x, x2}, ys[] = {y, y2}, zs[] = {z, z2};
  for_each_mirrored_element<F, 2>(xs, ys, zs, f, nx, ny, nz,
                                  [&](std::size_t, const std::ptrdiff_t *p) {
                                    add_squared_difference(sum, value(p[0]), value(p[1]));
                                  });
  return sum;
}

template <class Value>
double block_distance_of(Value value, int32_t x, int32_t y, int32_t z, int32_t x2, int32_t y2,
                         int32_t z2, int32_t f, int32_t nx, int32_t ny, int32_t nz) {
  const double sum = with_half_size(f, [&](auto F) {
    return block_square_sum<decltype(F)::value>(value, x, y, z, x2, y2, z2, f, nx, ny, nz);
  });
  // Mirrored positions add terms too, so the divisor is the full count even at an edge: 27 for f =
  // 1.
  return sum / block_element_count(f);
}

template <int F>
void add_weighted_block_of(const double *volume, int32_t x, int32_t y, int32_t z, int32_t half,
                           double *buffer, double weight, int32_t nx, int32_t ny, int32_t nz,
                           bool rician) {
  const int32_t f = half_size<F>(half);
  if (block_inside(x, y, z, f, nx, ny, nz)) {
    add_inside_block<F>(volume + linear(x - f, y - f, z - f, nx, ny), nx,
                        static_cast<std::ptrdiff_t>(nx) * ny, f, buffer, weight, rician);
    return;
  }
  // Read without a bounds check, so the centre must lie inside the volume. Standing in for outside
  // voxels, it gives every buffer element the same total weight, which lets store_block_average
  // use a single divisor.
  const double centre = volume[linear(x, y, z, nx, ny)];
  for_each_block_position(x, y, z, f, nx, ny, nz, [&](std::ptrdiff_t p, std::ptrdiff_t e) {
    const double v = p >= 0 ? volume[p] : centre;
    buffer[e] = rician ? buffer[e] + (v * v) * weight : buffer[e] + v * weight;
  });
}

}  // namespace

double block_distance(const double *volume, int32_t x, int32_t y, int32_t z, int32_t x2,
                      int32_t y2, int32_t z2, int32_t f, int32_t nx, int32_t ny, int32_t nz) {
  auto value = [volume](std::ptrdiff_t p) { return volume[p]; };
  return block_distance_of(value, x, y, z, x2, y2, z2, f, nx, ny, nz);
}

double centered_block_distance(const double *volume, const double *mean_map, int32_t x,
                               int32_t y, int32_t z, int32_t x2, int32_t y2, int32_t z2,
                               int32_t f, int32_t nx, int32_t ny, int32_t nz) {
  // The mean is taken at the voxel's own index, after mirroring, so mean_map must share the
  // volume's layout.
  auto value = [volume, mean_map](std::ptrdiff_t p) { return volume[p] - mean_map[p]; };
  return block_distance_of(value, x, y, z, x2, y2, z2, f, nx, ny, nz);
}

void add_weighted_block(const double *volume, int32_t x, int32_t y, int32_t z, int32_t f,
                        double *buffer, double weight, int32_t nx, int32_t ny, int32_t nz,
                        bool rician) {
  with_half_size(f, [&](auto F) {
    add_weighted_block_of<decltype(F)::value>(volume, x, y, z, f, buffer, weight, nx, ny, nz,
                                              rician);
  });
}

// Here total_weight must be nonzero. Values 10 and 20 with weights 1 and 0.5 leave 20 in the
// buffer, and 20 / 1.5 adds about 13.33. The indices count from the start of the arrays passed, so
// z and nz must be relative to those arrays.
void store_block_average(double *estimate_sum, double *cover_count, int32_t x, int32_t y,
                         int32_t z, int32_t f, const double *buffer, double total_weight,
                         int32_t nx, int32_t ny, int32_t nz) {
  // Skipped positions still advance e, keeping the buffer aligned: with f = 1 at voxel (0, 0, 0),
  // the first visit has e = 13.
  for_each_inside_position(x, y, z, f, nx, ny, nz, [&](std::ptrdiff_t p, std::ptrdiff_t e) {
    estimate_sum[p] = estimate_sum[p] + buffer[e] / total_weight;
    cover_count[p] = cover_count[p] + 1;
  });
}

}  // namespace voxbox::detail
