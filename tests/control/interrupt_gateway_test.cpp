// Every gateway turns the host's interrupt into <routine>:interrupted with
// the message "Interrupted.", and leaves no array or block behind; the end
// of the call clears the interrupt, so the next call runs as ever. A long
// call interrupted from another thread stops soon.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hosts/embedded/embedded_host.h"

namespace eh = embedded_host;

namespace {

// Fixed by n and base alone, so each build of an input holds the same bits; the sine keeps
// neighbouring values apart and the small slope keeps the waves from repeating exactly.
std::vector<double> wavy(std::size_t n, double base) {
  std::vector<double> v(n);
  for (std::size_t p = 0; p < n; ++p) v[p] = base + 5 * std::sin(1.3 * p) + 0.001 * p;
  return v;
}

// Loads a routine's module on first use and keeps it in the static map until the program ends, so
// the calls of one case share one loaded module. The map has no lock: call this from the test's
// own thread only.
const eh::module &module_of(const std::string &routine) {
  static std::map<std::string, std::unique_ptr<eh::module>> loaded;
  // operator[] inserts a null pointer for a new name; m refers to that entry, so the assignment
  // below fills the map itself.
  std::unique_ptr<eh::module> &m = loaded[routine];
  if (!m) m = std::make_unique<eh::module>(eh::module_path(routine));
  return *m;
}

// A routine and a call of it that does some work.
struct gateway_case {
  const char *routine;
  std::function<eh::call_result()> call;
};

std::vector<gateway_case> cases() {
  // Binds a routine to its inputs. std::function needs a copyable closure and the returned list is
  // copied, so the arrays sit behind a shared_ptr: copies of a case share one set, freed with the
  // last copy.
  auto call = [](const char *routine, int outputs, std::vector<eh::array_ptr> in) {
    return [routine, outputs, held = std::make_shared<std::vector<eh::array_ptr>>(std::move(in))] {
      std::vector<const mxArray *> raw;
      for (const eh::array_ptr &a : *held) raw.push_back(a.get());
      return module_of(routine).call(outputs, raw);
    };
  };
  std::vector<eh::array_ptr> eig;
  // k = 0, 4 and 8, the diagonal when the nine are read as 3 by 3, get base 4; the others get 0.5
  // * k.
  for (int k = 0; k < 9; ++k) eig.push_back(eh::make_double({40, 30}, wavy(1200, k % 4 == 0 ? 4 : 0.5 * k)));
  for (int k = 0; k < 3; ++k) eig.push_back(eh::make_double({0, 0}));
  eig.push_back(eh::make_scalar(100));
  eig.push_back(eh::make_scalar(1e-9));
  std::vector<eh::array_ptr> gather, scatter, tally, sums, denoise, denoise_local, grouped;
  gather.push_back(eh::make_double({20, 20}, wavy(400, 1)));
  gather.push_back(eh::make_row({3, 3}));
  // Sizes must agree: a 3 by 3 block has 9 elements and fits a 20 by 20 image at 18 * 18 = 324
  // positions.
  scatter.push_back(eh::make_double({9, 324}, wavy(9 * 324, 1)));
  scatter.push_back(eh::make_row({20, 20}));
  scatter.push_back(eh::make_row({3, 3}));
  tally.push_back(eh::make_row({20, 20}));
  tally.push_back(eh::make_row({3, 3}));
  sums.push_back(eh::make_double({30, 20}, wavy(600, 0)));
  sums.push_back(eh::make_scalar(2));
  sums.push_back(eh::make_scalar(1));
  // Arguments go by position: both denoisers take the same first three, then each gets its own
  // trailing scalars.
  for (auto *in : {&denoise, &denoise_local}) {
    in->push_back(eh::make_double({12, 12, 8}, wavy(12 * 12 * 8, 50)));
    in->push_back(eh::make_scalar(2));
    in->push_back(eh::make_scalar(1));
  }
  denoise.push_back(eh::make_scalar(4));
  denoise.push_back(eh::make_scalar(0));
  denoise_local.push_back(eh::make_scalar(1));
  grouped.push_back(eh::make_double({12, 12, 8}, wavy(12 * 12 * 8, 50)));
  grouped.push_back(eh::make_scalar(4));
  grouped.push_back(eh::make_scalar(1));
  return {{"patchgather", call("patchgather", 1, std::move(gather))},
          {"patchscatter", call("patchscatter", 1, std::move(scatter))},
          {"patchtally", call("patchtally", 1, std::move(tally))},
          {"windowsum", call("windowsum", 1, std::move(sums))},
          {"eigpairfield", call("eigpairfield", 4, std::move(eig))},
          {"voldenoise", call("voldenoise", 1, std::move(denoise))},
          {"voldenoise_local", call("voldenoise_local", 1, std::move(denoise_local))},
          {"voldenoise_grouped", call("voldenoise_grouped", 1, std::move(grouped))}};
}

// Compares representations, not values: 0.0 and -0.0 differ, while NaNs with the same bits match.
bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(Interrupt, EveryGatewayEndsWithItsInterruptedErrorAndLeavesNothing) {
  // Counted before cases() builds its inputs. The list lives until the loop ends and the results
  // die with each round, so the last check covers inputs as well as outputs.
  const std::size_t live = eh::live_arrays();
  for (const gateway_case &c : cases()) {
    SCOPED_TRACE(c.routine);
    const eh::call_result plain = c.call();
    ASSERT_FALSE(plain.failed) << plain.identifier << ": " << plain.message;
    // Set before the call, so the interrupt is already pending when the gateway starts.
    eh::set_interrupt(true);
    const eh::call_result stopped = c.call();
    EXPECT_TRUE(stopped.failed);
    EXPECT_EQ(stopped.identifier, std::string(c.routine) + ":interrupted");
    EXPECT_EQ(stopped.message, "Interrupted.");
    EXPECT_TRUE(stopped.outputs.empty());
    EXPECT_EQ(stopped.arrays_left, 0u);
    EXPECT_EQ(stopped.blocks_left, 0u);
    // The interrupt was the stopped call's: the next one runs to its end.
    const eh::call_result again = c.call();
    ASSERT_FALSE(again.failed) << again.identifier;
    // ASSERT, since the loop below indexes both output lists by the same k.
    ASSERT_EQ(again.outputs.size(), plain.outputs.size());
    for (std::size_t k = 0; k < plain.outputs.size(); ++k)
      EXPECT_TRUE(same_bits(eh::values_of(again.outputs[k].get()), eh::values_of(plain.outputs[k].get())));
  }
  EXPECT_EQ(eh::live_arrays(), live);
}

// Ctrl-C as a user gives it: while the call's workers run.
TEST(Interrupt, ALongCallInterruptedFromAnotherThreadStopsSoon) {
  // Seconds of work on two cores: far longer than the wait before Ctrl-C.
  const eh::array_ptr volume = eh::make_double({96, 96, 96}, wavy(96 * 96 * 96, 50));
  const eh::array_ptr v = eh::make_scalar(5), f = eh::make_scalar(1), rician = eh::make_scalar(1);
  using clock = std::chrono::steady_clock;
  // Written by the user thread and read here only after join(), which orders the two without an
  // atomic.
  clock::time_point interrupted;
  std::thread user([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Stamped before the interrupt is set, so the measured delay can't come out too short.
    interrupted = clock::now();
    eh::set_interrupt(true);
  });
  const eh::call_result r = module_of("voldenoise_local").call(1, volume, v, f, rician);
  const clock::time_point returned = clock::now();
  user.join();
  // Must follow join(): cleared earlier, the flag could be set again by the user thread and stop a
  // later test's call.
  eh::set_interrupt(false);  // in case the call ended first
  EXPECT_EQ(r.identifier, "voldenoise_local:interrupted");
  EXPECT_EQ(r.arrays_left, 0u);
  EXPECT_EQ(r.blocks_left, 0u);
  // A call that ended before the interrupt would give a negative time and pass here; the
  // identifier check above catches that case.
  EXPECT_LT(std::chrono::duration<double>(returned - interrupted).count(), 2.0);
}

}  // namespace
