/*
 * Picks, from the half-size f, the routine that adds a centre's weighted candidate blocks into its
 * buffer, and holds the plain version. That loop updates buffer, wmax and total in place, so they
 * carry over whatever the caller put there.
 */
#include "voldenoise_local/cached_blocks.h"

#include "core/cpu.h"
#include "denoise_common/block_kernels.h"

namespace voxbox::detail {

namespace {

// Blocks inside the volume are added inline, for the common half-sizes
// unrolled.
template <int F>
void add_cached_blocks_of(const voldenoise_local_slab_task &t, const candidate *c, std::size_t n,
                          double *buffer, double &wmax, double &total) {
  const std::ptrdiff_t nx = t.nx, plane = nx * t.ny;
  const int32_t f = half_size<F>(t.f);
  for (std::size_t i = 0; i < n; ++i) {
    const double w = c[i].distance;
    if (wmax < w) wmax = w;
    // Written negated so that a NaN weight is skipped too; w <= 0 would let it into buffer and
    // total.
    if (!(w > 0)) continue;
    if (block_inside(c[i].x, c[i].y, c[i].z, f, t.nx, t.ny, t.nz))
      add_inside_block<F>(t.volume + linear(c[i].x - f, c[i].y - f, c[i].z - f, t.nx, t.ny), nx,
                          plane, f, buffer, w, t.rician);
    else
      add_weighted_block(t.volume, c[i].x, c[i].y, c[i].z, f, buffer, w, t.nx, t.ny, t.nz,
                         t.rician);
    total = total + w;
  }
}

}  // namespace

add_cached_blocks_fn add_cached_blocks_plain(int32_t f) {
  return with_half_size(
      f, [](auto F) -> add_cached_blocks_fn { return add_cached_blocks_of<decltype(F)::value>; });
}

// f must equal t.f of the tasks later passed to the result: the AVX2 routine fixes it at 1 and
// does not read t.f.
add_cached_blocks_fn pick_add_cached_blocks(int32_t f) {
#if defined(__x86_64__)
  if (f == 1 && cpu::has_avx2()) return add_cached_blocks_avx2_f1;
#endif
  return add_cached_blocks_plain(f);
}

}  // namespace voxbox::detail
