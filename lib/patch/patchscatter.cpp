#include <algorithm>
#include <cstdint>

#include "core/call_control.h"
#include "core/portability.h"
#include "core/pool.h"
#include "patch/block_grid.h"
#include "patch/block_rows.h"
#include "patch/scatter_tiles.h"

namespace voxbox {

namespace {

using detail::patch::block_start;

// Indices lo .. hi - 1.
struct span {
  std::size_t lo, hi;
};

// The positions along dimension d whose blocks reach indices e (not empty).
// Starts rise strictly with the position, so these are a run: from the first
// position whose block ends past e.lo to the last that starts before e.hi.
span positions_reaching(const block_grid &g, int d, span e) {
  const std::size_t b = g.b[d], s = g.s[d], p = g.p[d];
  // k s + b > lo for k > (lo - b) / s; only the last position is pulled back,
  // and its block ends at n, past any index.
  const std::size_t first = std::min(e.lo < b ? 0 : (e.lo - b) / s + 1, p - 1);
  // k s < hi for k <= (hi - 1) / s; the pulled-back last position may start
  // before hi when k s does not.
  std::size_t end = std::min((e.hi - 1) / s + 1, p);
  if (block_start(g, d, p - 1) < e.hi) end = p;
  return {first, end};
}

// A tile reads its blocks as runs along kx; each block's part in the tile is
// requested this many positions ahead, sooner than the processor would guess.
constexpr std::size_t prefetch_distance = 8;

// dst[r] += src[r] for the rows of one block column. With the height fixed,
// the sums are formed apart from the stores, which lets the compiler use
// vectors (each lane one row, so one element's own addition) without proving
// that dst and src do not overlap.
template <std::size_t B0>
inline void add_column(double *dst, const double *src, std::size_t b0) {
  if (B0 != 0) {
    double sum[B0 != 0 ? B0 : 1];
    for (std::size_t r = 0; r < B0; ++r) sum[r] = dst[r] + src[r];
    for (std::size_t r = 0; r < B0; ++r) dst[r] = sum[r];
  } else {
    for (std::size_t r = 0; r < b0; ++r) dst[r] = dst[r] + src[r];
  }
}

// Requests block columns cs x es of the block at col (its columns b0 apart,
// its slices b0 b1 apart).
void prefetch_block_part(const double *col, std::size_t b0, std::size_t b1, span cs, span es) {
  for (std::size_t e = es.lo; e < es.hi; ++e) {
    const char *at = reinterpret_cast<const char *>(col + b0 * (cs.lo + b1 * e));
    const char *end = reinterpret_cast<const char *>(col + b0 * (cs.hi + b1 * e));
    for (; at < end; at += 64) detail::prefetch(at);
    detail::prefetch(end - 1);
  }
}

// Zeroes the tile's lines (ys x zs) and adds every block part in the tile,
// positions in order.
template <std::size_t B0>
void scatter_tile(const double *b, double *out, const block_grid &g, span ys, span zs) {
  const std::size_t len = block_length(g);
  const std::size_t n0 = g.n[0], n1 = g.n[1];
  const std::size_t b0 = g.b[0], b1 = g.b[1], b2 = g.b[2];
  const std::size_t p0 = g.p[0], p1 = g.p[1];
  // Every element starts from +0.0, the ones no block covers included.
  for (std::size_t k = zs.lo; k < zs.hi; ++k) {
    double *lines = out + n0 * (ys.lo + n1 * k);
    std::fill(lines, lines + n0 * (ys.hi - ys.lo), 0.0);
  }
  const span kys = positions_reaching(g, 1, ys), kzs = positions_reaching(g, 2, zs);
  for (std::size_t kx = 0; kx < p0; ++kx) {
    double *const row = out + block_start(g, 0, kx);
    for (std::size_t ky = kys.lo; ky < kys.hi; ++ky) {
      const std::size_t y0 = block_start(g, 1, ky);
      const span cs{std::max(ys.lo, y0) - y0, std::min(ys.hi, y0 + b1) - y0};
      for (std::size_t kz = kzs.lo; kz < kzs.hi; ++kz) {
        const std::size_t z0 = block_start(g, 2, kz);
        const span es{std::max(zs.lo, z0) - z0, std::min(zs.hi, z0 + b2) - z0};
        const double *col = b + len * (kx + p0 * (ky + p1 * kz));
        if (kx + prefetch_distance < p0) prefetch_block_part(col + len * prefetch_distance, b0, b1, cs, es);
        for (std::size_t e = es.lo; e < es.hi; ++e)
          for (std::size_t c = cs.lo; c < cs.hi; ++c)
            add_column<B0>(row + n0 * ((y0 + c) + n1 * (z0 + e)), col + b0 * (c + b1 * e), b0);
      }
    }
  }
}

}  // namespace

void detail::patch::scatter_tiled(const double *patches, const block_grid &g, double *out, std::size_t ty,
                          std::size_t tz, const control *c) {
  detail::call_control control(c);
  ty = std::min(ty, g.n[1]);
  tz = std::min(tz, g.n[2]);
  const std::size_t tiles_y = (g.n[1] + ty - 1) / ty, tiles_z = (g.n[2] + tz - 1) / tz;
  const std::int64_t tiles = static_cast<std::int64_t>(tiles_y * tiles_z);
  // Each tile asks the control first and, once told to stop, is skipped; the
  // calling thread reports the tiles done as it counts. Tiles write disjoint
  // rows of the output, so no bit depends on which thread adds a tile.
  control.set_work(static_cast<std::uint64_t>(tiles));
  detail::parallel_for(tiles, control.threads(), [&](std::int64_t t, unsigned) {
    if (control.stop_requested()) return;
    const std::size_t jy = static_cast<std::size_t>(t) % tiles_y, jz = static_cast<std::size_t>(t) / tiles_y;
    const span ys{jy * ty, std::min(g.n[1], jy * ty + ty)}, zs{jz * tz, std::min(g.n[2], jz * tz + tz)};
    PATCH_DISPATCH_ROWS(g, scatter_tile, patches, out, g, ys, zs);
    control.advance(1);
  });
  control.finish();
}

void patchscatter(const double *patches, const block_grid &g, double *out, const control *c) {
  // Tiles of about 32 KiB of output (a first-level cache), as near square as
  // the lines allow, so that few blocks straddle two tiles.
  const std::size_t lines = std::max<std::size_t>(1, 4096 / g.n[0]);
  std::size_t side = 1;
  while ((side + 1) * (side + 1) <= lines) ++side;
  const std::size_t tz = std::min(side, g.n[2]);
  detail::patch::scatter_tiled(patches, g, out, lines / tz, tz, c);
}

}  // namespace voxbox
