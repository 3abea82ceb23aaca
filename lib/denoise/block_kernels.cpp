/*
 * Computes mean squared differences between two blocks, adds weighted blocks into a buffer and
 * spreads the averaged buffer over output accumulators. Each distance or addition picks an
 * instance by half-size, which then takes a direct path for blocks inside the volume or a slower
 * one at the edges. The edges differ by task: distances mirror coordinates, additions substitute
 * the centre voxel, and stores skip outside positions. The functions keep no state, so a caller
 * zeroes the buffer, adds blocks with their weights summed separately, and then stores once with
 * that sum.
 */
#include "denoise/block_kernels.h"

#include <cmath>
#include <cstddef>

namespace {

// The block of half-size f around (x, y, z) lies wholly inside the volume.
inline bool block_inside(int32_t x, int32_t y, int32_t z, int32_t f, int32_t nx, int32_t ny,
                         int32_t nz) {
  // The upper tests are strict because the block's last voxel is x + f: with nx = 5 and f = 1,
  // centres 1 to 3 pass.
  return x >= f && y >= f && z >= f && x < nx - f && y < ny - f && z < nz - f;
}

inline std::ptrdiff_t linear(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny) {
  // Both products are widened before multiplying, so large volumes do not overflow 32-bit
  // arithmetic.
  return x + static_cast<std::ptrdiff_t>(nx) * (y + static_cast<std::ptrdiff_t>(ny) * z);
}

// The common half-sizes get instances of their own (template argument F),
// whose loops the compiler unrolls; F < 0 takes the half-size at run time.
// Every instance runs the same order, so the bits do not depend on which runs.
template <int F>
inline int32_t half_size(int32_t f) {
  // A fixed F ignores the argument, so each switch below must pair its case value with the same
  // template argument.
  return F >= 0 ? F : f;
}

// Sum of (a-b)^2 over two blocks, where value(p) gives the compared quantity
// of voxel p; the z offset outermost, x innermost.
template <int F, class Value>
double block_square_sum(Value value, int32_t x, int32_t y, int32_t z, int32_t x2, int32_t y2,
                        int32_t z2, int32_t half, int32_t nx, int32_t ny, int32_t nz) {
  const int32_t f = half_size<F>(half);
  double sum = 0;
  // Both blocks must be inside; if either crosses an edge, the pair takes the mirrored loop, which
  // adds in the same order.
  if (block_inside(x, y, z, f, nx, ny, nz) && block_inside(x2, y2, z2, f, nx, ny, nz)) {
    const std::ptrdiff_t a0 = linear(x - f, y - f, z - f, nx, ny);
    const std::ptrdiff_t b0 = linear(x2 - f, y2 - f, z2 - f, nx, ny);
    const std::ptrdiff_t plane = static_cast<std::ptrdiff_t>(nx) * ny;
    for (int32_t k = 0; k <= 2 * f; ++k)
      for (int32_t j = 0; j <= 2 * f; ++j) {
        // One row offset serves both blocks, since it is relative to each block's lowest corner.
        const std::ptrdiff_t row = k * plane + static_cast<std::ptrdiff_t>(j) * nx;
        for (int32_t i = 0; i <= 2 * f; ++i) {
          const double d = value(a0 + row + i) - value(b0 + row + i);
          sum = sum + d * d;
        }
      }
    return sum;
  }
  for (int32_t k = -f; k <= f; ++k) {
    // Slices and rows are folded once per loop level, leaving only x to fold per element. With nz
    // = 5, z = 4 and k = 1, coordinate 5 folds back to 4.
    const int32_t za = mirror_index(z + k, nz), zb = mirror_index(z2 + k, nz);
    for (int32_t j = -f; j <= f; ++j) {
      const int32_t ya = mirror_index(y + j, ny), yb = mirror_index(y2 + j, ny);
      for (int32_t i = -f; i <= f; ++i) {
        const double d = value(linear(mirror_index(x + i, nx), ya, za, nx, ny)) -
                         value(linear(mirror_index(x2 + i, nx), yb, zb, nx, ny));
        sum = sum + d * d;
      }
    }
  }
  return sum;
}

template <class Value>
double block_distance_of(Value value, int32_t x, int32_t y, int32_t z, int32_t x2, int32_t y2,
                         int32_t z2, int32_t f, int32_t nx, int32_t ny, int32_t nz) {
  double sum = 0;
  switch (f) {
    case 1: sum = block_square_sum<1>(value, x, y, z, x2, y2, z2, f, nx, ny, nz); break;
    case 2: sum = block_square_sum<2>(value, x, y, z, x2, y2, z2, f, nx, ny, nz); break;
    default: sum = block_square_sum<-1>(value, x, y, z, x2, y2, z2, f, nx, ny, nz); break;
  }
  // Mirrored positions count as well, so an edge block with f = 1 is still divided by 27.
  const int32_t w = 2 * f + 1;
  return sum / static_cast<double>(w * w * w);
}

template <int F>
void add_weighted_block_of(const double *volume, int32_t x, int32_t y, int32_t z, int32_t half,
                           double *buffer, double weight, int32_t nx, int32_t ny, int32_t nz,
                           bool rician) {
  const int32_t f = half_size<F>(half);
  if (block_inside(x, y, z, f, nx, ny, nz)) {
    const double *corner = volume + linear(x - f, y - f, z - f, nx, ny);
    const std::ptrdiff_t plane = static_cast<std::ptrdiff_t>(nx) * ny;
    std::ptrdiff_t e = 0;
    for (int32_t k = 0; k <= 2 * f; ++k)
      for (int32_t j = 0; j <= 2 * f; ++j) {
        const double *row = corner + k * plane + static_cast<std::ptrdiff_t>(j) * nx;
        if (rician) {
          // The square is formed before the weight is applied, as in the edge path below;
          // regrouping the product could change the rounding.
          for (int32_t i = 0; i <= 2 * f; ++i, ++e) buffer[e] = buffer[e] + (row[i] * row[i]) * weight;
        } else {
          for (int32_t i = 0; i <= 2 * f; ++i, ++e) buffer[e] = buffer[e] + row[i] * weight;
        }
      }
    return;
  }
  // Read without a bounds check, so the centre itself must lie inside the volume even when its
  // block does not.
  const double centre = volume[linear(x, y, z, nx, ny)];
  std::ptrdiff_t e = 0;
  for (int32_t k = -f; k <= f; ++k) {
    const int32_t zz = z + k;
    for (int32_t j = -f; j <= f; ++j) {
      const int32_t yy = y + j;
      const bool row_inside = zz >= 0 && zz < nz && yy >= 0 && yy < ny;
      // The null pointer is never dereferenced, because row_inside is tested before row[xx] is
      // read.
      const double *row = row_inside ? volume + linear(0, yy, zz, nx, ny) : nullptr;
      for (int32_t i = -f; i <= f; ++i, ++e) {
        const int32_t xx = x + i;
        const double v = row_inside && xx >= 0 && xx < nx ? row[xx] : centre;
        buffer[e] = rician ? buffer[e] + (v * v) * weight : buffer[e] + v * weight;
      }
    }
  }
}

// Calls store(p, e) for every position of the block inside the volume, in
// element order; e counts the skipped outside positions too.
template <class Store>
void for_each_inside(int32_t x, int32_t y, int32_t z, int32_t f, int32_t nx, int32_t ny,
                     int32_t nz, Store store) {
  std::ptrdiff_t e = 0;
  for (int32_t k = -f; k <= f; ++k) {
    const int32_t zz = z + k;
    for (int32_t j = -f; j <= f; ++j) {
      const int32_t yy = y + j;
      const bool row_inside = zz >= 0 && zz < nz && yy >= 0 && yy < ny;
      for (int32_t i = -f; i <= f; ++i, ++e) {
        const int32_t xx = x + i;
        // The index e advances even when nothing is stored, keeping it aligned with the buffer:
        // for x = 0 and f = 1, element 0 is skipped and element 1 goes to voxel 0.
        if (row_inside && xx >= 0 && xx < nx) store(linear(xx, yy, zz, nx, ny), e);
      }
    }
  }
}

}  // namespace

int32_t mirror_index_far(int32_t t, int32_t n) {
  // Same two steps again until the coordinate lands in range; each round
  // brings |t| closer by 2n-1.
  while (t < 0 || t >= n) {
    // For n = 2, t = 7 becomes -4, then 4 and -1 in the next round, and finally 1. With n = 1
    // every coordinate ends at 0.
    if (t < 0) t = -t;
    if (t >= n) t = (n - 1) - (t - n);
  }
  return t;
}

double block_distance(const double *volume, int32_t x, int32_t y, int32_t z, int32_t x2,
                      int32_t y2, int32_t z2, int32_t f, int32_t nx, int32_t ny, int32_t nz) {
  auto value = [volume](std::ptrdiff_t p) { return volume[p]; };
  return block_distance_of(value, x, y, z, x2, y2, z2, f, nx, ny, nz);
}

double centered_block_distance(const double *volume, const double *mean_map, int32_t x,
                               int32_t y, int32_t z, int32_t x2, int32_t y2, int32_t z2,
                               int32_t f, int32_t nx, int32_t ny, int32_t nz) {
  // Each voxel loses its own local mean, not the block centre's, so a brightness offset cancels:
  // 10 with mean 8 matches 110 with mean 108.
  auto value = [volume, mean_map](std::ptrdiff_t p) { return volume[p] - mean_map[p]; };
  return block_distance_of(value, x, y, z, x2, y2, z2, f, nx, ny, nz);
}

void add_weighted_block(const double *volume, int32_t x, int32_t y, int32_t z, int32_t f,
                        double *buffer, double weight, int32_t nx, int32_t ny, int32_t nz,
                        bool rician) {
  switch (f) {
    case 1: return add_weighted_block_of<1>(volume, x, y, z, f, buffer, weight, nx, ny, nz, rician);
    case 2: return add_weighted_block_of<2>(volume, x, y, z, f, buffer, weight, nx, ny, nz, rician);
    default: return add_weighted_block_of<-1>(volume, x, y, z, f, buffer, weight, nx, ny, nz, rician);
  }
}

void store_block_average(double *estimate_sum, double *cover_count, int32_t x, int32_t y,
                         int32_t z, int32_t f, const double *buffer, double total_weight,
                         int32_t nx, int32_t ny, int32_t nz) {
  for_each_inside(x, y, z, f, nx, ny, nz, [&](std::ptrdiff_t p, std::ptrdiff_t e) {
    // The total weight must not be zero. These are plain read-modify-write updates, so threads
    // running at once need separate accumulators.
    estimate_sum[p] = estimate_sum[p] + buffer[e] / total_weight;
    cover_count[p] = cover_count[p] + 1;
  });
}

void store_block_average_corrected(double *estimate_sum, double *cover_count, int32_t x,
                                   int32_t y, int32_t z, int32_t f, const double *buffer,
                                   double total_weight, int32_t nx, int32_t ny, int32_t nz,
                                   double bias, bool rician) {
  // Without the switch the bias is ignored and the plain average is stored.
  if (!rician) {
    store_block_average(estimate_sum, cover_count, x, y, z, f, buffer, total_weight, nx, ny, nz);
    return;
  }
  for_each_inside(x, y, z, f, nx, ny, nz, [&](std::ptrdiff_t p, std::ptrdiff_t e) {
    // The buffer must have been filled with rician on, so that it holds weighted squares. A sum of
    // 50 with weight 2 and bias 9 leaves 16 and adds 4; bias 30 leaves -5 and adds 0.
    const double t = buffer[e] / total_weight - bias;
    estimate_sum[p] = estimate_sum[p] + (t > 0 ? std::sqrt(t) : 0.0);
    cover_count[p] = cover_count[p] + 1;
  });
}
