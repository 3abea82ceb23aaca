// The embedded host's contract and the gateway helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "embedded_host/embedded_host.h"
#include "mex/gateway.h"

namespace eh = embedded_host;

// Probe code 1 writes outputs[0] although the call asks for zero outputs, so the host has to
// supply one slot regardless.
TEST(EmbeddedHost, SlotZeroExistsWithoutOutputsAndResultsAreHandedBack) {
  eh::module probe(eh::module_path("probe"));
  // The count is compared after the inner block closes, because r owns the output array until it
  // is destroyed there.
  const std::size_t before = eh::live_arrays();
  {
    eh::call_result r = probe.call(0, eh::make_scalar(1));
    ASSERT_FALSE(r.failed) << r.message;
    ASSERT_EQ(r.outputs.size(), 1u);
    EXPECT_EQ(eh::dims_of(r.outputs[0].get()), (eh::dims_t{2, 3}));
    // Storage is column-major, so index 5 of a 2 x 3 matrix is its last element; the rest keep the
    // zeros mxCreateDoubleMatrix put there.
    EXPECT_EQ(eh::values_of(r.outputs[0].get()), (std::vector<double>{0, 0, 0, 0, 0, 7}));
    EXPECT_EQ(r.arrays_left, 0u);
  }
  EXPECT_EQ(eh::live_arrays(), before);
}

TEST(EmbeddedHost, ErrorUnwindsToTheCallAndFreesWhatTheCallMade) {
  eh::module probe(eh::module_path("probe"));
  const std::size_t before = eh::live_arrays();
  eh::call_result r = probe.call(1, eh::make_scalar(2));
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.identifier, "probe:failed");
  EXPECT_EQ(r.message, "Failed on purpose.");
  // Code 2 makes one array and one block before failing. The call reports both as left behind, yet
  // the live count is back at its start because the host released them.
  EXPECT_EQ(r.arrays_left, 1u);
  EXPECT_EQ(r.blocks_left, 1u);
  EXPECT_EQ(eh::live_arrays(), before);
}

TEST(EmbeddedHost, AllocationFailuresEndTheCallCleanly) {
  eh::module probe(eh::module_path("probe"));
  eh::set_allocation_limit(std::size_t(1) << 30);
  eh::call_result host = probe.call(1, eh::make_scalar(3));
  // The limit is not tied to the module object, so it is lifted before the checks and before
  // further calls.
  eh::set_allocation_limit(std::numeric_limits<std::size_t>::max());
  EXPECT_TRUE(host.failed);
  EXPECT_EQ(host.identifier, "embedded:outOfMemory");
  // Here the module's own std::vector throws instead of the host refusing, hence the probe prefix
  // rather than embedded.
  eh::call_result own = probe.call(1, eh::make_scalar(4));
  EXPECT_TRUE(own.failed);
  EXPECT_EQ(own.identifier, "probe:outOfMemory");
  EXPECT_EQ(own.message, "Out of memory.");
}

TEST(EmbeddedHost, HostileArraysAreWellFormed) {
  EXPECT_EQ(eh::dims_of(eh::make_double({2, 3, 1, 1}).get()), (eh::dims_t{2, 3}));
  EXPECT_EQ(eh::dims_of(eh::make_double({2, 3, 1, 4}).get()), (eh::dims_t{2, 3, 1, 4}));
  EXPECT_EQ(mxGetData(eh::make_double({0, 3}).get()), nullptr);
  EXPECT_NE(mxGetData(eh::make_empty_with_data({0, 3}).get()), nullptr);
  eh::array_ptr s = eh::make_sparse(3, 3, {{0, 0, 5.0}, {2, 1, 1.0}});
  EXPECT_TRUE(mxIsSparse(s.get()));
  EXPECT_EQ(mxGetScalar(s.get()), 5.0);
  // The result is element (0,0), here an implicit zero, and not the first stored value 5.
  EXPECT_EQ(mxGetScalar(eh::make_sparse(3, 3, {{1, 0, 5.0}}).get()), 0.0);
  eh::array_ptr i8 = eh::make_array(mxINT8_CLASS, {1, 1});
  static_cast<signed char *>(mxGetData(i8.get()))[0] = -3;
  EXPECT_EQ(mxGetScalar(i8.get()), -3.0);
  EXPECT_EQ(mxGetM(eh::make_char("abc").get()), 1u);
}

TEST(GatewayHelpers, ScalarsAreReadOnlyFromDenseNonEmptyNumbers) {
  double v = 0;
  EXPECT_TRUE(gateway::read_scalar(eh::make_scalar(2.5).get(), &v));
  EXPECT_EQ(v, 2.5);
  EXPECT_FALSE(gateway::read_scalar(eh::make_double({0, 0}).get(), &v));
  // This array has a data pointer but no elements, so a null test on the data would not be enough
  // to refuse it.
  EXPECT_FALSE(gateway::read_scalar(eh::make_empty_with_data({1, 0}).get(), &v));
  EXPECT_FALSE(gateway::read_scalar(eh::make_char("a").get(), &v));
  EXPECT_FALSE(gateway::read_scalar(eh::make_sparse(1, 1, {{0, 0, 1.0}}).get(), &v));
  EXPECT_FALSE(gateway::read_scalar(eh::make_array(mxCELL_CLASS, {1, 1}).get(), &v));
  EXPECT_TRUE(gateway::read_scalar(eh::make_array(mxLOGICAL_CLASS, {1, 1}).get(), &v));
}

TEST(GatewayHelpers, ConversionsRejectWhatHasNoIntegerForm) {
  struct row {
    double v;
    bool ok;
    std::size_t expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Truncation comes before the range test: -0.5 becomes 0 and passes, -1 does not. The limit of
  // 100 is inclusive.
  const row rows[] = {
      {2.9, true, 2},   {-0.5, true, 0},  {0.0, true, 0},          {-1.0, false, 0},
      {NAN, false, 0},  {inf, false, 0},  {-inf, false, 0},        {1e300, false, 0},
      {18446744073709551616.0, false, 0}, {100.0, true, 100},      {101.0, false, 0},
  };
  for (const row &r : rows) {
    std::size_t out = 12345;
    EXPECT_EQ(gateway::truncate_to_size(r.v, 100, &out), r.ok) << r.v;
    if (r.ok) {
      EXPECT_EQ(out, r.expected) << r.v;
    }
  }
  std::size_t big = 0;
  // 2^64 - 2048 is the largest double below 2^64. The size maximum itself rounds up to 2^64 as a
  // double, so a plain comparison against it would admit 2^64.
  EXPECT_TRUE(gateway::truncate_to_size(18446744073709549568.0, std::numeric_limits<std::size_t>::max(), &big));
  EXPECT_EQ(big, 18446744073709549568ull);
  std::size_t count = 0;
  EXPECT_TRUE(gateway::element_count(eh::make_double({3, 0, 5}).get(), &count));
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(gateway::checked_mul(std::size_t(1) << 33, std::size_t(1) << 33, &count));
}
