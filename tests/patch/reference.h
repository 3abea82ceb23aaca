// Slow references for the block patch tools, written straight from the
// definitions: every position (kx outermost, then ky, then kz) and every block
// element (r, then c, then e), with starts min(k s, n - b).
#ifndef VOXBOX_TESTS_PATCH_REFERENCE_H
#define VOXBOX_TESTS_PATCH_REFERENCE_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

namespace reference {

// Extents n, block sizes b, steps s and position counts p for each dimension. walk trusts p as it
// stands, so p must agree with the other three; make computes it.
struct grid {
  std::size_t n[3], b[3], s[3], p[3];
};

// Missing trailing entries become 1, so a 2-D grid runs through the same three-dimensional loops
// with one layer. Each block size must be no larger than its extent, because n - b is unsigned and
// would wrap.
inline grid make(std::vector<std::size_t> n, std::vector<std::size_t> b, std::vector<std::size_t> s = {}) {
  grid g{};
  for (int d = 0; d < 3; ++d) {
    g.n[d] = d < static_cast<int>(n.size()) ? n[d] : 1;
    g.b[d] = d < static_cast<int>(b.size()) ? b[d] : 1;
    g.s[d] = d < static_cast<int>(s.size()) ? s[d] : 1;
    // The ceiling adds a last position when the step does not divide n - b. For n = 5, b = 2, s =
    // 2, ceil(3 / 2) + 1 gives 3 positions.
    g.p[d] = static_cast<std::size_t>(std::ceil(double(g.n[d] - g.b[d]) / double(g.s[d]))) + 1;
  }
  return g;
}

inline std::size_t length(const grid &g) { return g.b[0] * g.b[1] * g.b[2]; }
inline std::size_t count(const grid &g) { return g.p[0] * g.p[1] * g.p[2]; }
inline std::size_t elements(const grid &g) { return g.n[0] * g.n[1] * g.n[2]; }

// Calls visit(array index, patch-matrix index) for every block element.
inline void walk(const grid &g, const std::function<void(std::size_t, std::size_t)> &visit) {
  for (std::size_t kx = 0; kx < g.p[0]; ++kx)
    for (std::size_t ky = 0; ky < g.p[1]; ++ky)
      for (std::size_t kz = 0; kz < g.p[2]; ++kz) {
        // The last start is pulled back so that the block ends at the edge: with n = 5, b = 2, s =
        // 2, position 2 starts at min(4, 3) = 3.
        const std::size_t x = std::min(kx * g.s[0], g.n[0] - g.b[0]);
        const std::size_t y = std::min(ky * g.s[1], g.n[1] - g.b[1]);
        const std::size_t z = std::min(kz * g.s[2], g.n[2] - g.b[2]);
        // kx runs fastest in the column number although its loop is outermost, so columns are not
        // visited in storage order. With 2 x 2 positions the visits go to columns 0, 2, 1, 3.
        const std::size_t j = kx + g.p[0] * (ky + g.p[1] * kz);
        for (std::size_t r = 0; r < g.b[0]; ++r)
          for (std::size_t c = 0; c < g.b[1]; ++c)
            for (std::size_t e = 0; e < g.b[2]; ++e)
              visit((x + r) + g.n[0] * ((y + c) + g.n[1] * (z + e)),
                    (r + g.b[0] * (c + g.b[1] * e)) + length(g) * j);
      }
}

inline std::vector<double> gather(const grid &g, const std::vector<double> &x) {
  std::vector<double> out(length(g) * count(g));
  walk(g, [&](std::size_t a, std::size_t p) { out[p] = x[a]; });
  return out;
}

// Floating-point sums depend on their order, so the walk's order of additions is part of the
// expected result. Elements that no block covers stay 0.
inline std::vector<double> scatter(const grid &g, const std::vector<double> &b) {
  std::vector<double> out(elements(g), 0.0);
  walk(g, [&](std::size_t a, std::size_t p) { out[a] = out[a] + b[p]; });
  return out;
}

// Counts in integers and converts once at the end, so the additions involve no rounding.
inline std::vector<double> tally(const grid &g) {
  std::vector<std::size_t> counters(elements(g), 0);
  walk(g, [&](std::size_t a, std::size_t) { ++counters[a]; });
  return std::vector<double>(counters.begin(), counters.end());
}

}  // namespace reference

#endif
