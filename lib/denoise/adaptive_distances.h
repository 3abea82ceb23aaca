// Block distances of the adaptive worker: for one centre, the plain and the
// centred distance to each candidate block, computed together. The results
// have the bits of block_distance and centered_block_distance (the same values
// added in the same order); only the work is arranged differently: the
// centre's block is read once, four neighbouring candidates run side by side,
// and candidates at the border, which need mirroring, are batched too.
#ifndef VOXBOX_DENOISE_ADAPTIVE_DISTANCES_H
#define VOXBOX_DENOISE_ADAPTIVE_DISTANCES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "denoise/adaptive_slab.h"

// Candidates measured together, and four doubles side by side (in AVX2 code
// one register, elsewhere two).
constexpr int distance_lanes = 4;
typedef double lane_vector __attribute__((vector_size(distance_lanes * sizeof(double))));

__attribute__((always_inline)) inline void load_lanes(lane_vector *v, const double *p) {
  __builtin_memcpy(v, p, sizeof *v);
}

inline bool block_inside(int32_t x, int32_t y, int32_t z, int32_t f, int32_t nx, int32_t ny,
                         int32_t nz) {
  return x >= f && y >= f && z >= f && x < nx - f && y < ny - f && z < nz - f;
}

// The centre's block in element order, mirrored where it reaches outside:
// its values and its values minus their local means, the two quantities the
// distances compare. Read once per centre, so that only candidate blocks
// need mirroring. Both vectors hold (2f+1)^3 elements.
struct centre_block {
  std::vector<double> plain, centred;
};
void gather_centre_block(const adaptive_slab_task &t, int32_t x, int32_t y, int32_t z,
                         centre_block &c);

// Distances to the four candidates (x2 .. x2+3, y2, z2), whose blocks lie
// wholly inside the volume: plain[l] and centred[l] for candidate x2 + l.
using group_distances_fn = void (*)(const adaptive_slab_task &t, const centre_block &c,
                                    int32_t x2, int32_t y2, int32_t z2, double *plain,
                                    double *centred);
// The version for half-size f, built for AVX2 or for any x86-64; both give
// the same bits.
group_distances_fn group_distances_for(int32_t f, bool avx2);

// buffer[e] += (v*v)*weight (rician) or v*weight for the block whose first
// element lies at `corner` and which lies wholly inside the volume: the bits
// of add_weighted_block, without its checks and mirroring, inlined into the
// worker's second pass. Elements are independent, so each row goes two at a
// time, with the same operations per element. F >= 0 fixes the half-size so
// that the loops unroll.
typedef double pair_vector __attribute__((vector_size(2 * sizeof(double))));

template <int F>
__attribute__((always_inline)) inline void add_inside_block(const double *corner, std::ptrdiff_t nx,
                                                           std::ptrdiff_t plane, int32_t half,
                                                           double *buffer, double weight,
                                                           bool rician) {
  const int32_t f = F >= 0 ? F : half;
  double *out = buffer;
  for (int32_t k = 0; k <= 2 * f; ++k)
    for (int32_t j = 0; j <= 2 * f; ++j) {
      const double *row = corner + k * plane + j * nx;
      int32_t i = 0;
      for (; i < 2 * f; i += 2, out += 2) {
        pair_vector v, b;
        __builtin_memcpy(&v, row + i, sizeof v);
        __builtin_memcpy(&b, out, sizeof b);
        b = rician ? b + (v * v) * weight : b + v * weight;
        __builtin_memcpy(out, &b, sizeof b);
      }
      for (; i <= 2 * f; ++i, ++out) {
        const double v = row[i];
        *out = rician ? *out + (v * v) * weight : *out + v * weight;
      }
    }
}

// Distances to up to four candidates anywhere (mirrored where their blocks
// reach outside): xs[l], ys[l], zs[l] for l < count.
void mirrored_distances(const adaptive_slab_task &t, const centre_block &c, const int32_t *xs,
                        const int32_t *ys, const int32_t *zs, int count, double *plain,
                        double *centred);

#endif
