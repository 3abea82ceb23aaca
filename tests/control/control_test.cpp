// Stopping and watching calls through the library, for every routine: a
// control that never asks changes no bit; progress rises to 1.0, reported
// once, from the calling thread only; a call stops when asked before it
// starts, in the middle (from its own progress report, so deterministically
// mid-call) or from another thread, and then throws voxbox::interrupted.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "voxbox/control.h"
#include "voxbox/denoise.h"
#include "voxbox/grouped.h"
#include "voxbox/eigpair.h"
#include "voxbox/patch.h"
#include "voxbox/windowsum.h"

namespace {

std::vector<double> wavy(std::size_t n, double base) {
  std::vector<double> v(n);
  for (std::size_t p = 0; p < n; ++p) v[p] = base + 5 * std::sin(1.3 * p) + 0.001 * p;
  return v;
}

// A routine on an input large enough for several checks and reports. Those
// whose calling thread counts its own fixed share of the work before the rest
// is done report progress before the end whatever the timing; patchscatter's
// tiles and eigpairfield's units go to whichever thread is free, so on a busy
// machine the other threads may do all but the calling thread's first, and
// the denoisers' calling thread reports as it waits for their workers, every
// 20 ms.
struct routine_case {
  const char *name;
  std::function<std::vector<double>(const voxbox::control *)> run;
  bool reports_midway;
};

voxbox::block_grid patch_grid() {
  const std::size_t n[3] = {128, 128, 64}, b[3] = {2, 2, 1}, s[3] = {1, 1, 1};
  return voxbox::make_block_grid(n, b, s);
}

std::vector<double> gather(const voxbox::control *c) {
  const voxbox::block_grid g = patch_grid();
  static const std::vector<double> x = wavy(128 * 128 * 64, 3);
  std::size_t count = 0;
  voxbox::block_count(g, &count);
  std::vector<double> out(voxbox::block_length(g) * count);
  voxbox::patchgather(x.data(), g, out.data(), c);
  return out;
}

std::vector<double> scatter(const voxbox::control *c) {
  const voxbox::block_grid g = patch_grid();
  std::size_t count = 0;
  voxbox::block_count(g, &count);
  static const std::vector<double> patches = wavy(voxbox::block_length(g) * count, 1);
  std::vector<double> out(128 * 128 * 64);
  voxbox::patchscatter(patches.data(), g, out.data(), c);
  return out;
}

std::vector<double> tally(const voxbox::control *c) {
  const std::size_t n[3] = {2048, 1024, 1}, b[3] = {3, 3, 1}, s[3] = {2, 2, 1};
  std::vector<double> out(2048 * 1024);
  voxbox::patchtally(voxbox::make_block_grid(n, b, s), out.data(), c);
  return out;
}

std::vector<double> box_sums(const voxbox::control *c) {
  static const std::vector<double> image = wavy(1024 * 4096, 0);
  std::vector<double> out(image.size());
  voxbox::windowsum(image.data(), 1024, 4096, 3, 2, out.data(), c);
  return out;
}

std::vector<double> eigenpairs(const voxbox::control *c) {
  constexpr std::size_t m = 512, n = 512;
  static const std::vector<std::vector<double>> inputs = [] {
    std::vector<std::vector<double>> v;
    for (int k = 0; k < 12; ++k) v.push_back(wavy(m * n, k % 4 == 0 ? 4.0 : 0.5 * k));
    return v;
  }();
  std::vector<double> out(4 * m * n);
  voxbox::eigpair_field f{out.data(), out.data() + m * n, out.data() + 2 * m * n, out.data() + 3 * m * n,
                          {}, inputs[9].data(), inputs[10].data(), inputs[11].data(), m, n};
  for (int p = 0; p < 9; ++p) f.a[p] = inputs[p].data();
  voxbox::eigpairfield(f, 100, 1e-9, c);
  return out;
}

const std::vector<double> &small_volume() {
  static const std::vector<double> v = wavy(24 * 24 * 24, 50);
  return v;
}

std::vector<double> denoise(const voxbox::control *c) {
  std::vector<double> out(small_volume().size());
  voxbox::voldenoise({small_volume().data(), 24, 24, 24}, {2, 1, 4.0, false}, out.data(), c);
  return out;
}

std::vector<double> denoise_local(const voxbox::control *c) {
  std::vector<double> out(small_volume().size());
  voxbox::voldenoise_local({small_volume().data(), 24, 24, 24}, {2, 1, true}, out.data(), c);
  return out;
}

// The default pilot: voldenoise's pass, then the grouped stage, two phases
// of one call's progress.
std::vector<double> denoise_grouped(const voxbox::control *c) {
  std::vector<double> out(small_volume().size());
  voxbox::voldenoise_grouped_params p{4.0, true};
  voxbox::voldenoise_grouped({small_volume().data(), 24, 24, 24}, nullptr, p, out.data(), c);
  return out;
}

const routine_case routines[] = {
    {"patchgather", gather, true},   {"patchscatter", scatter, false},
    {"patchtally", tally, true},     {"windowsum", box_sums, true},
    {"eigpairfield", eigenpairs, false}, {"voldenoise", denoise, false},
    {"voldenoise_local", denoise_local, false}, {"voldenoise_grouped", denoise_grouped, false},
};

// A control and what it saw of a call: the questions it was asked, and the
// progress reports and the threads they came from.
struct watcher {
  std::atomic<bool> cancel{false};
  int stop_from = 0;  // the stop function says yes from this question on (0: never)
  bool cancel_on_report = false;
  std::atomic<int> polls{0}, report_count{0};
  std::vector<double> reports;
  std::vector<std::thread::id> threads;

  voxbox::control control() {
    voxbox::control c;
    c.cancel = &cancel;
    c.stop = [](void *p) {
      watcher &w = *static_cast<watcher *>(p);
      const int asked = w.polls.fetch_add(1) + 1;
      return w.stop_from > 0 && asked >= w.stop_from;
    };
    c.progress = [](void *p, double fraction) {
      watcher &w = *static_cast<watcher *>(p);
      w.reports.push_back(fraction);
      w.threads.push_back(std::this_thread::get_id());
      w.report_count.fetch_add(1);
      if (w.cancel_on_report) w.cancel = true;
    };
    c.context = this;
    return c;
  }
};

bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(Control, AControlThatNeverStopsChangesNoBitAndReportsUpToOneOnce) {
  for (const routine_case &r : routines) {
    SCOPED_TRACE(r.name);
    const std::vector<double> plain = r.run(nullptr);
    watcher w;
    const voxbox::control c = w.control();
    EXPECT_TRUE(same_bits(r.run(&c), plain));
    EXPECT_GT(w.polls.load(), 0);
    ASSERT_FALSE(w.reports.empty());
    EXPECT_EQ(w.reports.back(), 1.0);
    // Monotone, within (0, 1], 1.0 once, all from this thread.
    if (r.reports_midway) {
      EXPECT_GE(w.reports.size(), 2u);
    }
    for (std::size_t k = 0; k < w.reports.size(); ++k) {
      EXPECT_GT(w.reports[k], 0.0);
      if (k + 1 < w.reports.size()) {
        EXPECT_LT(w.reports[k], 1.0);
        EXPECT_LE(w.reports[k], w.reports[k + 1]);
      }
      EXPECT_EQ(w.threads[k], std::this_thread::get_id());
    }
  }
}

TEST(Control, ACallStopsWhenAsked) {
  for (const routine_case &r : routines) {
    SCOPED_TRACE(r.name);
    // Before it starts.
    watcher before;
    before.cancel = true;
    const voxbox::control c = before.control();
    EXPECT_THROW(r.run(&c), voxbox::interrupted);
    for (double f : before.reports) EXPECT_LT(f, 1.0);
    // In the middle, by the stop function: from its second question on, or
    // at the first progress report.
    watcher second;
    second.stop_from = 2;
    const voxbox::control s = second.control();
    EXPECT_THROW(r.run(&s), voxbox::interrupted);
    EXPECT_GE(second.polls.load(), 2);
    if (!r.reports_midway) continue;
    watcher middle;
    middle.cancel_on_report = true;
    const voxbox::control m = middle.control();
    EXPECT_THROW(r.run(&m), voxbox::interrupted);
    ASSERT_FALSE(middle.reports.empty());
    for (double f : middle.reports) EXPECT_LT(f, 1.0);
  }
}

TEST(Control, InterruptedSaysSo) { EXPECT_STREQ(voxbox::interrupted().what(), "Interrupted."); }

// From another thread, while the workers of a long call run and its calling
// thread reports: the call stops within a row of block centres, far sooner
// than it would end.
TEST(Control, ACancelFromAnotherThreadStopsALongDenoiserSoon) {
  constexpr int32_t side = 64;
  const std::vector<double> volume = wavy(std::size_t(side) * side * side, 50);
  std::vector<double> out(volume.size());
  watcher w;
  const voxbox::control c = w.control();
  using clock = std::chrono::steady_clock;
  clock::time_point cancelled;
  std::thread canceller([&] {
    while (w.report_count.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    cancelled = clock::now();
    w.cancel = true;
  });
  EXPECT_THROW(voxbox::voldenoise_local({volume.data(), side, side, side}, {5, 1, true}, out.data(), &c),
               voxbox::interrupted);
  const clock::time_point returned = clock::now();
  canceller.join();
  EXPECT_LT(std::chrono::duration<double>(returned - cancelled).count(), 2.0);
  for (double f : w.reports) EXPECT_LT(f, 1.0);
}

}  // namespace
