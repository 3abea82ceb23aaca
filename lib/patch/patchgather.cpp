#include <cstdint>

#include "core/call_control.h"
#include "core/team_size.h"
#include "patch/block_grid.h"
#include "patch/block_rows.h"

namespace voxbox {

namespace {

// Output elements, about, between two questions to the control.
constexpr std::size_t check_elements = std::size_t(1) << 16;

// Block (kx, ky, kz) goes to column kx + p[0] (ky + p[1] kz), element
// (r, c, e) of a block to row r + b[0] (c + b[1] e).
template <std::size_t B0>
void gather(const double *x, double *out, const block_grid &g, detail::call_control &control) {
  using detail::patch::block_start;
  const std::size_t len = block_length(g);
  const std::size_t n0 = g.n[0], n1 = g.n[1];
  const std::size_t b0 = detail::patch::rows_per_column<B0>(g), b1 = g.b[1], b2 = g.b[2];
  const std::size_t p0 = g.p[0], p1 = g.p[1];
  // The unit of parallel work is one (ky, kz) pair with all its first-dimension
  // positions: its P[0] columns are adjacent in the output, so each thread
  // writes one contiguous stretch of memory. Every output element is written
  // once whatever the schedule, so the result never depends on it. A signed
  // loop counter suits every OpenMP runtime; the unit count fits since it never
  // exceeds the element count of an array that exists.
  const long long units = static_cast<long long>(p1 * g.p[2]);
  // Each thread asks the control at every multiple of a power of two units,
  // counting the stretch of units before it as done, and once told to stop
  // skips its remaining units; the calling thread (OpenMP's master) reports
  // the progress as it counts. No barrier is added.
  long long check_every = 1;
  while (static_cast<std::size_t>(check_every) * len * p0 < check_elements) check_every *= 2;
  control.set_work(static_cast<std::uint64_t>(units));
  bool stopping = false;
#ifdef _OPENMP
  // A grid of fewer output elements than this is not worth waking a team
  // for: it runs on the calling thread.
  constexpr std::size_t parallel_elements = std::size_t(1) << 15;
  const long long parallel_units = len * p0 * p1 * g.p[2] < parallel_elements ? 1 : units;
#pragma omp parallel for schedule(static) firstprivate(stopping) num_threads(detail::team_size(parallel_units, control.threads()))
#endif
  for (long long u = 0; u < units; ++u) {
    if ((u & (check_every - 1)) == 0) {
      if (u > 0) control.advance(static_cast<std::uint64_t>(check_every));
      stopping = control.stop_requested();
    }
    if (stopping) continue;
    const std::size_t ky = static_cast<std::size_t>(u) % p1, kz = static_cast<std::size_t>(u) / p1;
    const std::size_t y0 = block_start(g, 1, ky), z0 = block_start(g, 2, kz);
    double *col = out + len * p0 * static_cast<std::size_t>(u);
    for (std::size_t kx = 0; kx < p0; ++kx, col += len) {
      const double *src0 = x + block_start(g, 0, kx) + n0 * (y0 + n1 * z0);
      for (std::size_t e = 0; e < b2; ++e)
        for (std::size_t c = 0; c < b1; ++c) {
          const double *src = src0 + n0 * (c + n1 * e);
          double *dst = col + b0 * (c + b1 * e);
          for (std::size_t r = 0; r < b0; ++r) dst[r] = src[r];
        }
    }
  }
}

}  // namespace

void patchgather(const double *x, const block_grid &g, double *patches, const control *c) {
  detail::call_control control(c);
  PATCH_DISPATCH_ROWS(g, gather, x, patches, g, control);
  control.finish();
}

}  // namespace voxbox
