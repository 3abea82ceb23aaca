// Where blocks lie in a volume, for both denoisers and their kernels.
//
// A volume is nx x ny x nz doubles, column-major: voxel (x, y, z) lies at
// x + nx*(y + ny*z). A block of half-size f around (x, y, z) holds the
// (2f+1)^3 positions (x+i-f, y+j-f, z+k-f), element number
// e = i + (2f+1)*(j + (2f+1)*k): x offset fastest, z offset slowest.
//
// Everything here has internal linkage: the instruction-set variant files
// include it too, and code built for a wider instruction set must never be
// shared with the baseline code through the linker.
#ifndef VOXBOX_DENOISE_COMMON_BLOCK_GEOMETRY_H
#define VOXBOX_DENOISE_COMMON_BLOCK_GEOMETRY_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace voxbox::detail {

static inline std::ptrdiff_t linear(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny) {
  return x + static_cast<std::ptrdiff_t>(nx) * (y + static_cast<std::ptrdiff_t>(ny) * z);
}

// The block of half-size f around (x, y, z) lies wholly inside the volume.
static inline bool block_inside(int32_t x, int32_t y, int32_t z, int32_t f, int32_t nx,
                                int32_t ny, int32_t nz) {
  return x >= f && y >= f && z >= f && x < nx - f && y < ny - f && z < nz - f;
}

// (2f+1)^3, the divisor of the block distances (below 2^31 for every
// half-size voxbox/denoise.h allows).
static inline double block_element_count(int32_t f) {
  const int32_t w = 2 * f + 1;
  return static_cast<double>(w * w * w);
}

// Folds a coordinate into 0 .. n-1: first t -> -t when t < 0, then
// t -> 2n-t-1 when t >= n (the low edge reflects without repeating voxel 0,
// the high edge repeating voxel n-1). With n = 5: -2 -> 2, -1 -> 1, 5 -> 4,
// 6 -> 3. Coordinates beyond 1-2n .. 2n-1 keep being folded by the same two
// steps, so the reflection is defined for every t (period 2n-1, even in t);
// this serves blocks larger than an extent. Needs n >= 1 and |t| + n < 2^31.
// The far case: the same two steps again until the coordinate lands in
// range; each round brings |t| closer by 2n-1.
static inline int32_t mirror_index_far(int32_t t, int32_t n) {
  while (t < 0 || t >= n) {
    if (t < 0) t = -t;
    if (t >= n) t = (n - 1) - (t - n);
  }
  return t;
}
static inline int32_t mirror_index(int32_t t, int32_t n) {
  if (t < 0) t = -t;
  if (t >= n) t = (n - 1) - (t - n);  // 2n-t-1 without overflowing 2n
  if (t < 0) return mirror_index_far(t, n);
  return t;
}

// Offsets of a search window that stay inside 0 .. n-1 around centre c:
// max(-v, -c) .. min(v, n-1-c). Visiting only these gives the same candidates
// as visiting -v .. v and skipping outside ones, without overflowing c + v.
static inline int32_t search_low(int32_t c, int32_t v) { return v < c ? -v : -c; }
static inline int32_t search_high(int32_t c, int32_t v, int32_t n) {
  return v < n - 1 - c ? v : n - 1 - c;
}

// The common half-sizes 1 and 2 get kernel instances of their own (template
// argument F), whose loops the compiler unrolls; F = -1 takes the half-size
// at run time. Every instance runs the same order, so the bits do not depend
// on which one runs.
template <int F>
static inline int32_t half_size(int32_t f) {
  return F >= 0 ? F : f;
}

// call(std::integral_constant<int, F>{}) for the instance that serves f.
template <class Call>
static inline decltype(auto) with_half_size(int32_t f, Call &&call) {
  switch (f) {
    case 1: return call(std::integral_constant<int, 1>{});
    case 2: return call(std::integral_constant<int, 2>{});
    default: return call(std::integral_constant<int, -1>{});
  }
}

}  // namespace voxbox::detail

#endif
