// Block patch tools: cut every block of a strided grid out of a 2-D or 3-D
// column-major array into the columns of a patch matrix, add such columns
// back, and count how many blocks cover each element.
#ifndef VOXBOX_PATCH_H
#define VOXBOX_PATCH_H

#include <cstddef>

#include "voxbox/control.h"

namespace voxbox {

// Blocks of size b placed a step s apart over an array of extents n, the last
// position of each dimension pulled back so that its block ends flush with
// the far edge. A 2-D array is a 3-D one of depth 1.
struct block_grid {
  std::size_t n[3];  // extents
  std::size_t b[3];  // block size, 1 <= b <= n
  std::size_t s[3];  // step, at least 1
  std::size_t p[3];  // position count, at least 1
};

// The grid over extents n with block size b and step s; needs 1 <= b[d] <= n[d]
// and s[d] >= 1.
block_grid make_block_grid(const std::size_t n[3], const std::size_t b[3], const std::size_t s[3]);

// Block length L = b[0] b[1] b[2], the row count of a patch matrix.
inline std::size_t block_length(const block_grid &g) { return g.b[0] * g.b[1] * g.b[2]; }
// Block count N = p[0] p[1] p[2]; false when it does not fit std::size_t.
bool block_count(const block_grid &g, std::size_t *count);
// Element count n[0] n[1] n[2]; false when it does not fit std::size_t.
bool element_count(const block_grid &g, std::size_t *count);

// Arrays are column-major. The grid comes from make_block_grid. The control
// (voxbox/control.h) may stop a call, which then throws voxbox::interrupted.

// x: n[0] x n[1] x n[2]; patches: L x N, every element written. Block
// (kx, ky, kz) is column kx + p[0] (ky + p[1] kz), its element (r, c, e) row
// r + b[0] (c + b[1] e). Shares the columns among OpenMP threads when built
// with OpenMP; every thread count gives the same bits.
void patchgather(const double *x, const block_grid &g, double *patches, const control *c = nullptr);
// patches: at least L N elements (the first L N are read); out: n[0] x n[1] x
// n[2], must not overlap patches, every element written: +0.0 plus the
// elements of the blocks covering it, added in position order (kx outermost,
// kz innermost), so the bits never vary. Shares parts of the output among
// OpenMP threads when built with OpenMP; every thread count gives the same
// bits.
void patchscatter(const double *patches, const block_grid &g, double *out, const control *c = nullptr);
// out: n[0] x n[1] x n[2], every element written. Allocates n[0] + n[1] + n[2]
// counters (std::bad_alloc when it cannot).
void patchtally(const block_grid &g, double *out, const control *c = nullptr);

}  // namespace voxbox

#endif
