// Block kernels of the two volume denoisers: comparing two blocks, adding a
// weighted block into a centre's block buffer, and spreading a centre's
// averaged block over the accumulators.
//
// A volume is nx x ny x nz doubles, column-major: voxel (x, y, z) lies at
// x + nx*(y + ny*z). A block of half-size f around (x, y, z) holds the
// (2f+1)^3 positions (x+i-f, y+j-f, z+k-f), element number
// e = i + (2f+1)*(j + (2f+1)*k): x offset fastest, z offset slowest.
//
// Every function keeps the fixed order of additions described with it, so
// results match bit for bit on any CPU. Blocks wholly inside the volume take a
// path without mirroring that gives the same bits. No function allocates,
// locks or calls the host.
#ifndef VOXBOX_DENOISE_BLOCK_KERNELS_H
#define VOXBOX_DENOISE_BLOCK_KERNELS_H

#include <cstdint>

// Folds a coordinate into 0 .. n-1: first t -> -t when t < 0, then
// t -> 2n-t-1 when t >= n (the low edge reflects without repeating voxel 0,
// the high edge repeating voxel n-1). With n = 5: -2 -> 2, -1 -> 1, 5 -> 4,
// 6 -> 3. Coordinates beyond 1-2n .. 2n-1 keep being folded by the same two
// steps, so the reflection is defined for every t (period 2n-1, even in t);
// this serves blocks larger than an extent. Needs n >= 1 and |t| + n < 2^31.
int32_t mirror_index_far(int32_t t, int32_t n);
inline int32_t mirror_index(int32_t t, int32_t n) {
  if (t < 0) t = -t;
  if (t >= n) t = (n - 1) - (t - n);  // 2n-t-1 without overflowing 2n
  if (t < 0) return mirror_index_far(t, n);
  return t;
}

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

// For each position inside the volume, in element order: sum[p] +=
// buffer[e]/total_weight and cover[p] += 1. Positions outside are skipped.
void store_block_average(double *estimate_sum, double *cover_count, int32_t x, int32_t y,
                         int32_t z, int32_t f, const double *buffer, double total_weight,
                         int32_t nx, int32_t ny, int32_t nz);

// As store_block_average; with rician on the value added is sqrt(t) for
// t = buffer[e]/total_weight - bias when t > 0, else 0 (NaN included); the
// cover still counts.
void store_block_average_corrected(double *estimate_sum, double *cover_count, int32_t x,
                                   int32_t y, int32_t z, int32_t f, const double *buffer,
                                   double total_weight, int32_t nx, int32_t ny, int32_t nz,
                                   double bias, bool rician);

// Offsets of a search window that stay inside 0 .. n-1 around centre c:
// max(-v, -c) .. min(v, n-1-c). Visiting only these gives the same candidates
// as visiting -v .. v and skipping outside ones, without overflowing c + v.
inline int32_t search_low(int32_t c, int32_t v) { return v < c ? -v : -c; }
inline int32_t search_high(int32_t c, int32_t v, int32_t n) {
  return v < n - 1 - c ? v : n - 1 - c;
}

#endif
