#include "voldenoise_local/voldenoise_local_centres.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "core/exp.h"
#include "core/call_control.h"
#include "voldenoise_local/voldenoise_local_distances.h"
#include "voldenoise_local/cached_blocks.h"
#include "voldenoise_local/candidate_lanes.h"
#include "voldenoise_local/centre_noise.h"
#include "voldenoise_local/similarity.h"
#include "denoise_common/block_kernels.h"
#include "denoise_common/selection.h"
#include "denoise_common/slab_accumulators.h"

namespace voxbox::detail {

namespace {

constexpr double cutoff_factor = 3.0;
// Starting value of the smallest centred distance; still there after the
// first pass when no candidate was similar.
constexpr double no_candidate = 100000000000000.0;

constexpr int lanes = candidate_lanes;

// Turns the distances of c[0], .., c[n - 1] (n within the scratch) into their
// weights, as voldenoise_local_weight does: the candidates within the cut-off, packed,
// through one call of the array exponential; the others weigh 0. No
// branches: whether a candidate is cut off is as good as random.
void weigh(candidate *c, std::size_t n, double s, weigh_scratch &scratch) {
  const double cutoff = cutoff_factor * s;
  double *w = scratch.exponent.data();
  std::size_t *place = scratch.place.data();
  std::size_t m = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = c[i].distance;
    w[m] = -d / s;
    place[m] = i;
    m += !(d > cutoff);
    c[i].distance = 0;
  }
  exp_cr_array(w, w, m);
  for (std::size_t k = 0; k < m; ++k) c[place[k]].distance = w[k];
}

// Calls visit(x2, y2, z2, count, flagged) for the similar candidates of
// centre (x, y, z), linear index pc: each row of the window (z offset
// outermost, x innermost), tested at once into row_similar, in groups of up
// to `lanes` neighbours starting at x2, flagged[l] telling whether x2 + l is
// a similar candidate not visited before (the centre never is). A short last
// group moves back to end with the row, so it stays full where the row is
// long enough. Groups without a similar candidate are skipped.
template <class Visit>
void for_each_similar_group(const voldenoise_local_slab_task &t, similar_row_fn similar_row,
                            bool *row_similar, int32_t x, int32_t y, int32_t z, std::ptrdiff_t pc,
                            Visit &&visit) {
  const std::ptrdiff_t nx = t.nx, plane = nx * t.ny;
  const centre_statistics centre{t.mean_map[pc], t.variance_map[pc], t.volume_max};
  const int32_t x_low = search_low(x, t.v), x_high = search_high(x, t.v, t.nx);
  for (int32_t dz = search_low(z, t.v); dz <= search_high(z, t.v, t.nz); ++dz)
    for (int32_t dy = search_low(y, t.v); dy <= search_high(y, t.v, t.ny); ++dy) {
      const std::ptrdiff_t row = pc + x_low + nx * dy + plane * dz;
      similar_row(t.volume + row, t.mean_map + row, t.variance_map + row, x_high - x_low + 1,
                  centre, row_similar);
      for (int32_t next = x_low; next <= x_high; next += lanes) {
        const int32_t dx = std::max(x_low, std::min(next, x_high - (lanes - 1)));
        const int count = std::min<int32_t>(lanes, x_high - dx + 1);
        bool flagged[lanes];
        bool any = false;
        for (int l = 0; l < count; ++l) {
          // Only candidates not visited before, and never the centre itself.
          flagged[l] = row_similar[dx - x_low + l] && dx + l >= next &&
                       !(dx + l == 0 && dy == 0 && dz == 0);
          any = any || flagged[l];
        }
        if (any) visit(x + dx, y + dy, z + dz, count, flagged);
      }
    }
}

}  // namespace

double voldenoise_local_weight(double d, double s) {
  if (d > cutoff_factor * s) return 0;
  return exp_cr(-d / s);
}

voldenoise_local_centres::scratch::scratch(const voldenoise_local_slab_task &t)
    : similar_row(pick_similar_row()), group(pick_group_distances(t.f)),
      add_cached_blocks(pick_add_cached_blocks(t.f)) {
  const std::size_t side = static_cast<std::size_t>(2 * t.f + 1);
  // No window holds more candidates than its clipped extents allow.
  auto span = [](int32_t v, int32_t n) { return std::min<std::size_t>(2 * std::size_t(v) + 1, n); };
  cache.resize(std::min(t.candidate_cache, span(t.v, t.nx) * span(t.v, t.ny) * span(t.v, t.nz)));
  weights = weigh_scratch(std::max<std::size_t>(cache.size(), lanes));
  row_similar.reset(new bool[span(t.v, t.nx)]);
  centre_storage.resize(2 * side * side * side);
}

double voldenoise_local_centres::centre(const voldenoise_local_slab_task &t, scratch &sc, int32_t x, int32_t y,
                                        int32_t z, double *block) {
  const int32_t nx = t.nx, ny = t.ny, nz = t.nz, f = t.f;
  const std::size_t side = static_cast<std::size_t>(2 * f + 1);
  const centre_block centre{sc.centre_storage.data(), sc.centre_storage.data() + side * side * side};
  std::vector<candidate> &cache = sc.cache;
  weigh_scratch &scratch = sc.weights;
  const similar_row_fn similar_row = sc.similar_row;
  const group_distances_fn group = sc.group;
  const add_cached_blocks_fn add_cached_blocks = sc.add_cached_blocks;
  bool *const row_similar = sc.row_similar.get();
  const std::ptrdiff_t pc = linear(x, y, z, nx, ny);
  double total = 1;
  if (t.volume[pc] > 0 && t.mean_map[pc] > statistics_floor &&
      t.variance_map[pc] > statistics_floor) {
    // First pass: the smallest centred distance sets the strength
    // (a minimum, whatever order the distances come in). Each similar
    // candidate takes the next cache slot in visiting order; groups of
    // four whose blocks lie inside are measured at once, the others
    // wait for three more of their kind.
    gather_centre_block(t, x, y, z, centre);
    double s = no_candidate;
    std::size_t n = 0;
    auto settle = [&](int32_t x2, int32_t y2, int32_t z2, std::size_t slot, double plain,
                      double centred) {
      if (s > centred) s = centred;
      if (slot < cache.size()) cache[slot] = candidate{x2, y2, z2, plain};
    };
    int32_t xs[lanes], ys[lanes], zs[lanes];
    std::size_t slots[lanes];
    int waiting = 0;
    auto settle_outside = [&] {
      double plain[lanes], centred[lanes];
      mirrored_distances(t, centre, xs, ys, zs, waiting, plain, centred);
      for (int l = 0; l < waiting; ++l)
        settle(xs[l], ys[l], zs[l], slots[l], plain[l], centred[l]);
      waiting = 0;
    };
    auto first_pass = [&](int32_t x2, int32_t y2, int32_t z2, int count,
                          const bool *flagged) {
      if (count == lanes && block_inside(x2, y2, z2, f, nx, ny, nz) &&
          block_inside(x2 + lanes - 1, y2, z2, f, nx, ny, nz)) {
        double plain[lanes], centred[lanes];
        group(t, centre, x2, y2, z2, plain, centred);
        for (int l = 0; l < count; ++l)
          if (flagged[l]) settle(x2 + l, y2, z2, n++, plain[l], centred[l]);
        return;
      }
      for (int l = 0; l < count; ++l) {
        if (!flagged[l]) continue;
        xs[waiting] = x2 + l;
        ys[waiting] = y2;
        zs[waiting] = z2;
        slots[waiting++] = n++;
        if (waiting == lanes) settle_outside();
      }
    };
    for_each_similar_group(t, similar_row, row_similar, x, y, z, pc, first_pass);
    if (waiting > 0) settle_outside();
    if (s == 0) s = 1;
    if (t.rician)
      t.centre_noise[centre_noise_index(x, y, z, nx, ny)] = s == no_candidate ? 0.0 : s;

    // Second pass over the same candidates in the same order:
    // candidates beyond 3s weigh 0 and cost no addition.
    double wmax = 0;
    total = 0;
    if (n <= cache.size()) {
      // Every weight first (each cached distance becomes its weight),
      // then the blocks: the exponentials then do not wait on the
      // block additions, and each element still receives its
      // candidates in visiting order.
      weigh(cache.data(), n, s, scratch);
      add_cached_blocks(t, cache.data(), n, block, wmax, total);
    } else {
      std::size_t i = 0;
      auto second_pass = [&](int32_t x2, int32_t y2, int32_t z2, int count,
                             const bool *flagged) {
        candidate weighted[lanes];
        int k = 0;
        for (int l = 0; l < count; ++l) {
          if (!flagged[l]) continue;
          const double d = i < cache.size() ? cache[i].distance
                                            : block_distance(t.volume, x, y, z, x2 + l, y2,
                                                             z2, f, nx, ny, nz);
          ++i;
          weighted[k++] = candidate{x2 + l, y2, z2, d};
        }
        weigh(weighted, k, s, scratch);
        add_cached_blocks(t, weighted, k, block, wmax, total);
      };
      for_each_similar_group(t, similar_row, row_similar, x, y, z, pc, second_pass);
    }
    if (wmax == 0) wmax = 1;
    add_weighted_block(t.volume, x, y, z, f, block, wmax, nx, ny, nz, t.rician);
    total = total + wmax;
  } else {
    // Background or flat: the block is stored as it is.
    add_weighted_block(t.volume, x, y, z, f, block, 1.0, nx, ny, nz, t.rician);
  }
  return total;
}

void voldenoise_local_centres::store(const voldenoise_local_slab_task &t, slab_window w, int32_t x, int32_t y,
                                     int32_t z, const double *block, double total) {
  store_block_average(t.estimate_sum, t.cover_count, x, y, z - w.first, t.f, block, total, t.nx, t.ny, w.count);
}

}  // namespace voxbox::detail
