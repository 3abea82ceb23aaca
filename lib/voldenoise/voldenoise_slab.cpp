#include "voldenoise/voldenoise_slab.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/exp.h"
#include "core/call_control.h"
#include "voldenoise/bias_corrected_store.h"
#include "voldenoise/block_batch.h"
#include "voldenoise/preselect.h"
#include "denoise_common/block_kernels.h"
#include "denoise_common/rician.h"
#include "denoise_common/selection.h"
#include "denoise_common/slab_accumulators.h"

namespace voxbox::detail {

namespace {

// Candidates gathered before their blocks are compared: enough to keep the
// side-by-side distances busy, few enough to stay in cache.
constexpr int32_t chunk_candidates = 1024;

// One searched centre: where it is and what its candidates added so far.
struct centre_state {
  int32_t x, y, z;
  std::ptrdiff_t p;
  bool inside;           // its block needs no mirroring
  int32_t gathered = 0;  // candidates waiting in the scratch
  double wmax = 0, total = 0;
};

// Block distances of the gathered candidates; those whose blocks (and the
// centre's) lie inside the volume several at a time, the others one by one.
void measure_gathered(const voldenoise_slab_task &t, const centre_state &c, voldenoise_centres::scratch &s) {
  int32_t n_inside = 0;
  for (int32_t m = 0; m < c.gathered; ++m) {
    const int32_t *n = &s.coords[3 * m];
    if (c.inside && block_inside(n[0], n[1], n[2], t.f, t.nx, t.ny, t.nz)) {
      s.inside[n_inside] = s.index[m];
      s.inside_slot[n_inside++] = m;
    } else {
      s.distance[m] =
          block_distance(t.volume, c.x, c.y, c.z, n[0], n[1], n[2], t.f, t.nx, t.ny, t.nz);
    }
  }
  block_distances_inside(t.volume, c.p, s.inside.data(), n_inside, t.f, t.nx, t.ny,
                         s.inside_distance.data());
  for (int32_t q = 0; q < n_inside; ++q) s.distance[s.inside_slot[q]] = s.inside_distance[q];
}

// Weighs the gathered candidates and adds their blocks, in search order; a
// weight of 0 is added too. The weights come first, in one call of the
// exponential, each distance turning into its weight.
void add_gathered(const voldenoise_slab_task &t, centre_state &c, voldenoise_centres::scratch &s,
                  double *block) {
  measure_gathered(t, c, s);
  const double hh = t.h * t.h;
  double *w = s.distance.data();
  for (int32_t m = 0; m < c.gathered; ++m) w[m] = -w[m] / hh;
  exp_cr_array(w, w, static_cast<std::size_t>(c.gathered));
  for (int32_t m = 0; m < c.gathered; ++m) {
    const int32_t *n = &s.coords[3 * m];
    const double weight = w[m];
    if (c.wmax < weight) c.wmax = weight;
    add_weighted_block(t.volume, n[0], n[1], n[2], t.f, block, weight, t.nx, t.ny, t.nz,
                       t.rician);
    c.total = c.total + weight;
  }
  c.gathered = 0;
}

// Visits the search window (z outermost, x innermost) row by row, gathers the
// candidates that pass the preselection and adds them chunk by chunk.
void search(const voldenoise_slab_task &t, centre_state &c, voldenoise_centres::scratch &s,
            const preselection &bounds, double *block) {
  const int32_t nx = t.nx, v = t.v;
  const std::ptrdiff_t plane = static_cast<std::ptrdiff_t>(nx) * t.ny;
  const int32_t x_low = search_low(c.x, v);
  const int32_t len = search_high(c.x, v, nx) - x_low + 1;
  for (int32_t dz = search_low(c.z, v); dz <= search_high(c.z, v, t.nz); ++dz)
    for (int32_t dy = search_low(c.y, v); dy <= search_high(c.y, v, t.ny); ++dy) {
      const int32_t y2 = c.y + dy, z2 = c.z + dz;
      const std::ptrdiff_t row = (c.x + x_low) + nx * static_cast<std::ptrdiff_t>(y2) + plane * z2;
      const int32_t accepted =
          s.preselect_row(t.mean_map + row, t.variance_map + row, len, bounds, s.accepted.data());
      for (int32_t a = 0; a < accepted; ++a) {
        const int32_t q = s.accepted[a];
        if (dz == 0 && dy == 0 && q == -x_low) continue;  // the centre itself
        const int32_t m = c.gathered++;
        s.index[m] = row + q;
        s.coords[3 * m] = c.x + x_low + q;
        s.coords[3 * m + 1] = y2;
        s.coords[3 * m + 2] = z2;
      }
      if (c.gathered >= chunk_candidates) add_gathered(t, c, s, block);
    }
  add_gathered(t, c, s, block);
}

}  // namespace

voldenoise_centres::scratch::scratch(const voldenoise_slab_task &t) : preselect_row(pick_preselect_row()) {
  // 2v+1 in 64 bits: v may be as large as the largest extent.
  const int32_t row_max = static_cast<int32_t>(std::min<int64_t>(2 * int64_t{t.v} + 1, t.nx));
  const std::size_t capacity = static_cast<std::size_t>(chunk_candidates) + row_max;
  accepted.resize(row_max);
  index.resize(capacity);
  coords.resize(3 * capacity);
  distance.resize(capacity);
  inside.resize(capacity);
  inside_slot.resize(capacity);
  inside_distance.resize(capacity);
}

double voldenoise_centres::centre(const voldenoise_slab_task &t, scratch &s, int32_t x, int32_t y, int32_t z,
                                  double *block) {
  const int32_t nx = t.nx, ny = t.ny, nz = t.nz, f = t.f;
  const std::ptrdiff_t p = linear(x, y, z, nx, ny);
  const double mc = t.mean_map[p], vc = t.variance_map[p];
  if (!(mc > statistics_floor && vc > statistics_floor)) {
    // Flat or zero surroundings: the block is stored unfiltered.
    add_weighted_block(t.volume, x, y, z, f, block, 1, nx, ny, nz, t.rician);
    return 1;
  }
  centre_state c{x, y, z, p, block_inside(x, y, z, f, nx, ny, nz)};
  const preselection bounds{mc, vc};
  search(t, c, s, bounds, block);
  // The centre's own block enters with the largest weight, 1 when no
  // candidate was compared.
  const double wmax = c.wmax == 0 ? 1 : c.wmax;
  add_weighted_block(t.volume, x, y, z, f, block, wmax, nx, ny, nz, t.rician);
  return c.total + wmax;
}

void voldenoise_centres::store(const voldenoise_slab_task &t, slab_window w, int32_t x, int32_t y, int32_t z,
                               const double *block, double total) {
  if (total != 0)
    store_block_average_corrected(t.estimate_sum, t.cover_count, x, y, z - w.first, t.f, block, total, t.nx,
                                  t.ny, w.count, rician_bias_factor * t.h * t.h, t.rician);
}

}  // namespace voxbox::detail
