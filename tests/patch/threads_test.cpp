// Threads and the block patch tools: the parallel loops of patchgather and
// patchscatter give the bits of one thread at any thread count, two calls
// at once of each tool (through the library and through the module) each
// give their own bits, and a forked child's calls end with those bits.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "hosts/embedded/embedded_host.h"
#include "patch/scatter_tiles.h"
#include "tests/at_once.h"
#include "voxbox/patch.h"

using namespace voxbox::detail;  // the internals under test

namespace eh = embedded_host;

namespace {

// A control that lets a call use t threads.
voxbox::control threads(unsigned t) {
  voxbox::control c;
  c.threads = t;
  return c;
}

// Random values with NaN payloads, signed zeros and infinities: copies must
// keep every bit.
std::vector<double> random_bits(std::size_t count, unsigned seed = 5) {
  // The count must be at least 2, since the first two elements are overwritten below.
  std::mt19937_64 rng(seed);
  std::vector<double> v(count);
  for (double &x : v) {
    const std::uint64_t bits = rng();
    // Copying raw bits reaches every kind of double: about one in 2048 has all exponent bits set
    // and is a NaN. NaNs never compare equal, so results made from these values are compared with
    // memcmp.
    std::memcpy(&x, &bits, sizeof x);
  }
  v[0] = -0.0;
  v[1] = std::numeric_limits<double>::infinity();
  return v;
}

// Finite fractions for the sums: their additions round, so a changed order of summation can show
// in the bits, which a NaN or an infinity would hide.
std::vector<double> random_values(std::size_t count, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(count);
  for (double &x : v) x = u(rng);
  return v;
}

std::size_t elements(const voxbox::block_grid &g) { return g.n[0] * g.n[1] * g.n[2]; }
std::size_t patch_elements(const voxbox::block_grid &g) {
  std::size_t count = 0;
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot stand
  // in a function that returns one.
  EXPECT_TRUE(voxbox::block_count(g, &count));
  return voxbox::block_length(g) * count;
}

TEST(PatchGatherThreads, EveryThreadCountGivesTheSameBits) {
  const std::size_t n[3] = {37, 29, 6}, b[3] = {4, 3, 2}, s[3] = {1, 2, 3};
  // The position counts are 34, 14 and 3, the last with starts 0, 3 and 4 (clamped). That makes
  // 1428 overlapping blocks of 24 elements, or 34272 in all.
  const voxbox::block_grid g = voxbox::make_block_grid(n, b, s);
  const std::vector<double> x = random_bits(elements(g));
  const std::size_t total = patch_elements(g);

  eh::module m(eh::module_path("patchgather"));
  eh::array_ptr xa = eh::make_double({n[0], n[1], n[2]}, x);
  std::vector<double> first;
  for (unsigned t : {1u, 2u, 3u, 4u, 17u}) {
    const voxbox::control c = threads(t);
    std::vector<double> out(total);
    voxbox::patchgather(x.data(), g, out.data(), &c);
    // The module call is given no thread count. It is repeated in each round and held to the
    // library's one-thread bits.
    const eh::call_result r = m.call(1, xa, eh::make_row({4, 3, 2}), eh::make_row({1, 2, 3}));
    // Fatal, because the outputs are read next.
    ASSERT_FALSE(r.failed) << r.message;
    const std::vector<double> via_module = eh::values_of(r.outputs[0].get());
    // The sizes must agree before memcmp reads total doubles from both buffers.
    ASSERT_EQ(via_module.size(), total);
    // One thread has to stay first in the list, since its output is what every later round is
    // compared with.
    if (t == 1) first = out;
    EXPECT_EQ(std::memcmp(out.data(), first.data(), total * sizeof(double)), 0) << t << " threads";
    EXPECT_EQ(std::memcmp(via_module.data(), first.data(), total * sizeof(double)), 0) << t << " threads";
  }
}

TEST(PatchScatterThreads, EveryThreadCountGivesTheSameBits) {
  const std::size_t n[3] = {37, 29, 6}, b[3] = {4, 3, 2}, s[3] = {1, 2, 3};
  const voxbox::block_grid g = voxbox::make_block_grid(n, b, s);
  const std::size_t rows = voxbox::block_length(g), total = patch_elements(g);
  const std::vector<double> patches = random_values(total, 6);
  eh::module m(eh::module_path("patchscatter"));
  // One column per block: 24 rows by 1428 columns.
  eh::array_ptr pa = eh::make_double({rows, total / rows}, patches);
  std::vector<double> first;
  for (unsigned t : {1u, 2u, 3u, 4u, 17u}) {
    const voxbox::control c = threads(t);
    // Tiles of one line each, so that every thread has some.
    std::vector<double> out(elements(g), -7.0);
    voxbox::detail::patch::scatter_tiled(patches.data(), g, out.data(), 1, 1, &c);
    // These rows repeat n, b and s as doubles and must be changed together with them.
    const eh::call_result r = m.call(1, pa, eh::make_row({37, 29, 6}), eh::make_row({4, 3, 2}), eh::make_row({1, 2, 3}));
    ASSERT_FALSE(r.failed) << r.message;
    const std::vector<double> via_module = eh::values_of(r.outputs[0].get());
    ASSERT_EQ(via_module.size(), out.size());
    if (t == 1) first = out;
    EXPECT_EQ(std::memcmp(out.data(), first.data(), out.size() * sizeof(double)), 0) << t << " threads";
    EXPECT_EQ(std::memcmp(via_module.data(), first.data(), out.size() * sizeof(double)), 0) << t << " threads";
  }
}

// Two different grids: a 2-D one and a 3-D one.
struct grid_args {
  // Kept as doubles because the module takes them as rows of doubles, while grid() converts them
  // for the library. b and s need at least as many entries as n, whose length drives the loop.
  std::vector<double> n, b, s;
  voxbox::block_grid grid() const {
    std::size_t nn[3] = {1, 1, 1}, bb[3] = {1, 1, 1}, ss[3] = {1, 1, 1};
    for (std::size_t d = 0; d < n.size(); ++d) nn[d] = std::size_t(n[d]), bb[d] = std::size_t(b[d]), ss[d] = std::size_t(s[d]);
    return voxbox::make_block_grid(nn, bb, ss);
  }
};
// The patch matrices differ in size, 1160280 elements against 542640, as do the arrays, 60000
// against 43200, so the two calls never share an output length.
const grid_args grids[2] = {{{300, 200}, {8, 5}, {1, 2}}, {{40, 36, 30}, {4, 3, 5}, {2, 1, 2}}};

// A failed call is reported and gives an empty vector, so its outputs are not touched.
std::vector<double> module_output(const eh::call_result &r) {
  EXPECT_FALSE(r.failed) << r.message;
  return r.failed ? std::vector<double>{} : eh::values_of(r.outputs[0].get());
}

TEST(PatchThreads, TwoGathersAtOnceKeepTheirOwnBits) {
  at_once::call library[2], module[2];
  std::vector<double> x[2];
  eh::array_ptr xa[2];
  eh::module m(eh::module_path("patchgather"));
  for (int k = 0; k < 2; ++k) {
    const grid_args &a = grids[k];
    const voxbox::block_grid g = a.grid();
    x[k] = random_bits(elements(g), 10 + k);
    xa[k] = eh::make_double(eh::dims_t(a.n.begin(), a.n.end()), x[k]);
    // g and k are copied because they end with the loop pass, while x, xa and m are captured by
    // reference and outlive the calls made after the loop.
    library[k] = [&, g, k] {
      std::vector<double> out(patch_elements(g));
      voxbox::patchgather(x[k].data(), g, out.data());
      return out;
    };
    // Both calls go through the same module object m, each with its own input array.
    module[k] = [&, k] { return module_output(m.call(1, xa[k], eh::make_row(grids[k].b), eh::make_row(grids[k].s))); };
  }
  at_once::expect_own_bits(library[0], library[1]);
  at_once::expect_own_bits(module[0], module[1]);
}

TEST(PatchThreads, TwoScattersAtOnceKeepTheirOwnBits) {
  at_once::call library[2], module[2];
  std::vector<double> patches[2];
  eh::array_ptr pa[2];
  eh::module m(eh::module_path("patchscatter"));
  for (int k = 0; k < 2; ++k) {
    const voxbox::block_grid g = grids[k].grid();
    const std::size_t rows = voxbox::block_length(g);
    patches[k] = random_values(patch_elements(g), 20 + k);
    pa[k] = eh::make_double({rows, patches[k].size() / rows}, patches[k]);
    library[k] = [&, g, k] {
      // The fill of -7 would remain visible in any element the call failed to write.
      std::vector<double> out(elements(g), -7.0);
      voxbox::patchscatter(patches[k].data(), g, out.data());
      return out;
    };
    module[k] = [&, k] {
      return module_output(m.call(1, pa[k], eh::make_row(grids[k].n), eh::make_row(grids[k].b), eh::make_row(grids[k].s)));
    };
  }
  at_once::expect_own_bits(library[0], library[1]);
  at_once::expect_own_bits(module[0], module[1]);
}

TEST(PatchThreads, TwoTalliesAtOnceKeepTheirOwnBits) {
  at_once::call library[2], module[2];
  eh::module m(eh::module_path("patchtally"));
  for (int k = 0; k < 2; ++k) {
    const voxbox::block_grid g = grids[k].grid();
    // A tally reads no array, so a copy of the grid is all this call needs.
    library[k] = [g] {
      std::vector<double> out(elements(g), -7.0);
      voxbox::patchtally(g, out.data());
      return out;
    };
    module[k] = [&, k] { return module_output(m.call(1, eh::make_row(grids[k].n), eh::make_row(grids[k].b), eh::make_row(grids[k].s))); };
  }
  at_once::expect_own_bits(library[0], library[1]);
  at_once::expect_own_bits(module[0], module[1]);
}

#if defined(__unix__) || defined(__APPLE__)
// After fork() the child has none of the parent's threads, its calling thread's
// team included: the child's calls must still end, on that thread and on new
// ones, with the same bits. A child that hangs is ended by its alarm.
TEST(PatchThreads, AForkedChildGathersAfterTheParentsTeam) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer cannot start threads in the child of a process with threads";
#endif
  const std::size_t n[3] = {64, 64, 16}, b[3] = {2, 2, 1}, s[3] = {1, 1, 1};
  // 63 x 63 x 16 positions with blocks of 4 elements give 254016 output elements.
  const voxbox::block_grid g = voxbox::make_block_grid(n, b, s);
  const std::vector<double> x = random_bits(elements(g));
  const voxbox::control four = threads(4);
  auto gather = [&] {
    std::vector<double> out(patch_elements(g));
    voxbox::patchgather(x.data(), g, out.data(), &four);
    return out;
  };
  // Must run before fork(): it supplies the expected bits and leaves this thread with a team that
  // the child will not have.
  const std::vector<double> want = gather();  // this thread now has a team
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // The default action of SIGALRM ends the process, so a hang becomes a death by signal after 30
    // seconds, which the parent sees as a failure.
    alarm(30);
    auto same_bits = [&](const std::vector<double> &got) {
      return std::memcmp(got.data(), want.data(), want.size() * sizeof(double)) == 0;
    };
    bool same = same_bits(gather());
    // The join comes before same is read again. If the first gather already differed, the short
    // circuit skips this one.
    std::thread([&] { same = same && same_bits(gather()); }).join();
    // _exit keeps the child from returning into the test runner and from flushing output buffers
    // copied from the parent. The exit code carries the result, as the child's own memory is not
    // seen by the parent.
    _exit(same ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // WEXITSTATUS means something only after a normal exit, so WIFEXITED is tested first; a child
  // ended by its alarm fails there.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}
#endif

}  // namespace
