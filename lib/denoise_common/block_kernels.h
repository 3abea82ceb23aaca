// Block kernels of the two volume denoisers: comparing two blocks, adding a
// weighted block into a centre's block buffer, and spreading a centre's
// averaged block over the accumulators (positions and element order: see
// block_geometry.h).
//
// Every function keeps the fixed order of additions described with it, so
// results match bit for bit on any CPU. Blocks wholly inside the volume take a
// path without mirroring that gives the same bits. No function allocates,
// locks or calls the host.
#ifndef VOXBOX_DENOISE_COMMON_BLOCK_KERNELS_H
#define VOXBOX_DENOISE_COMMON_BLOCK_KERNELS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/portability.h"
#include "denoise_common/block_geometry.h"

namespace voxbox::detail {

// Mean of the squared differences of the blocks around two centres inside the
// volume, mirrored coordinates at the edges: the sum over k (z, outermost),
// j, i (x, innermost) of (a-b)^2, divided by (2f+1)^3.
double block_distance(const double *volume, int32_t x, int32_t y, int32_t z, int32_t x2,
                      int32_t y2, int32_t z2, int32_t f, int32_t nx, int32_t ny, int32_t nz);

// As block_distance on the differences between each voxel and its local mean.
double centered_block_distance(const double *volume, const double *mean_map, int32_t x,
                               int32_t y, int32_t z, int32_t x2, int32_t y2, int32_t z2,
                               int32_t f, int32_t nx, int32_t ny, int32_t nz);

// buffer[e] += v*weight (rician: (v*v)*weight) in element order, v the voxel at
// the position, or the centre's own value where the position lies outside the
// volume (no mirroring).
void add_weighted_block(const double *volume, int32_t x, int32_t y, int32_t z, int32_t f,
                        double *buffer, double weight, int32_t nx, int32_t ny, int32_t nz,
                        bool rician);

// add_weighted_block for a block that lies wholly inside the volume and whose
// first element lies at `corner`: the same bits without the checks, inline so
// that the adaptive worker's loop over its candidates unrolls it. Elements
// are independent, so each row goes two at a time, with the same operations
// per element. F >= 0 fixes the half-size (see half_size).
typedef double_lanes<2> pair_vector;

template <int F>
VOXBOX_ALWAYS_INLINE void add_inside_block(const double *corner, std::ptrdiff_t nx,
                                           std::ptrdiff_t plane, int32_t half, double *buffer,
                                           double weight, bool rician) {
  const int32_t f = half_size<F>(half);
  double *out = buffer;
  for (int32_t k = 0; k <= 2 * f; ++k)
    for (int32_t j = 0; j <= 2 * f; ++j) {
      const double *row = corner + k * plane + j * nx;
      int32_t i = 0;
      for (; i < 2 * f; i += 2, out += 2) {
        pair_vector v, b;
        std::memcpy(&v, row + i, sizeof v);
        std::memcpy(&b, out, sizeof b);
        b = rician ? b + (v * v) * weight : b + v * weight;
        std::memcpy(out, &b, sizeof b);
      }
      for (; i <= 2 * f; ++i, ++out) {
        const double v = row[i];
        *out = rician ? *out + (v * v) * weight : *out + v * weight;
      }
    }
}

// For each position inside the volume, in element order: sum[p] +=
// buffer[e]/total_weight and cover[p] += 1. Positions outside are skipped.
void store_block_average(double *estimate_sum, double *cover_count, int32_t x, int32_t y,
                         int32_t z, int32_t f, const double *buffer, double total_weight,
                         int32_t nx, int32_t ny, int32_t nz);

}  // namespace voxbox::detail

#endif
