#include <cstdint>
#include <cstring>

#include "core/call_control.h"
#include "patch/block_grid.h"
#include "patch/block_rows.h"

namespace voxbox {

namespace {

// Blocks are visited a column stride apart in B, too far apart for the
// hardware prefetcher; each block's column is requested this many blocks ahead.
constexpr std::size_t prefetch_distance = 4;
// Elements added between two checks of the control.
constexpr std::uint64_t check_elements = std::uint64_t(1) << 20;

// Adds the columns of b into out at their blocks' places. Blocks are added
// whole, positions in the order kx, then ky, then kz innermost, so every
// element's sum is formed in one fixed order and the result is reproducible
// to the bit. Runs on the calling thread only.
template <std::size_t B0>
void accumulate(const double *b, double *out, const block_grid &g, call_control &control) {
  using patch::block_start;
  const std::size_t len = block_length(g);
  const std::size_t n0 = g.n[0], n1 = g.n[1];
  const std::size_t b0 = patch::rows_per_column<B0>(g), b1 = g.b[1], b2 = g.b[2];
  const std::size_t p0 = g.p[0], p1 = g.p[1], p2 = g.p[2];
  control.set_work(std::uint64_t(p0) * p1 * p2 * len, check_elements);
  for (std::size_t kx = 0; kx < p0; ++kx) {
    const std::size_t x0 = block_start(g, 0, kx);
    // (ay, az): the position prefetch_distance blocks after (ky, kz).
    std::size_t ay = prefetch_distance / p2, az = prefetch_distance % p2;
    for (std::size_t ky = 0; ky < p1; ++ky) {
      const std::size_t y0 = block_start(g, 1, ky);
      for (std::size_t kz = 0; kz < p2; ++kz) {
        if (ay < p1) {
          const char *ahead = reinterpret_cast<const char *>(b + len * (kx + p0 * (ay + p1 * az)));
          for (std::size_t off = 0; off < len * sizeof(double); off += 64) __builtin_prefetch(ahead + off);
          if (++az == p2) az = 0, ++ay;
        }
        const std::size_t z0 = block_start(g, 2, kz);
        const double *col = b + len * (kx + p0 * (ky + p1 * kz));
        for (std::size_t e = 0; e < b2; ++e)
          for (std::size_t c = 0; c < b1; ++c) {
            double *dst = out + x0 + n0 * ((y0 + c) + n1 * (z0 + e));
            const double *src = col + b0 * (c + b1 * e);
            for (std::size_t r = 0; r < b0; ++r) dst[r] = dst[r] + src[r];
          }
      }
      control.step(std::uint64_t(p2) * len);
    }
  }
}

}  // namespace

void patchscatter(const double *patches, const block_grid &g, double *out, const control *c) {
  call_control control(c);
  // Every element starts from +0.0, the ones no block covers included.
  std::memset(out, 0, g.n[0] * g.n[1] * g.n[2] * sizeof(double));
  PATCH_DISPATCH_ROWS(g, accumulate, patches, out, g, control);
  control.finish();
}

}  // namespace voxbox
