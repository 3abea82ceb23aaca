// The embedded host's contract and the gateway helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "hosts/embedded/embedded_host.h"
#include "hosts/mex/gateway.h"

namespace eh = embedded_host;

// Asking for 0 outputs still yields one entry in outputs, and that array counts as handed back, so
// arrays_left is 0.
TEST(EmbeddedHost, SlotZeroExistsWithoutOutputsAndResultsAreHandedBack) {
  eh::module probe(eh::module_path("probe"));
  // Counted after the module is loaded, so the comparison at the end covers only what the call and
  // its argument create.
  const std::size_t before = eh::live_arrays();
  {
    eh::call_result r = probe.call(0, eh::make_scalar(1));
    ASSERT_FALSE(r.failed) << r.message;
    ASSERT_EQ(r.outputs.size(), 1u);
    EXPECT_EQ(eh::dims_of(r.outputs[0].get()), (eh::dims_t{2, 3}));
    // Values run down the columns, so in this 2 x 3 array the 7 at index 5 is row 2, column 3.
    EXPECT_EQ(eh::values_of(r.outputs[0].get()), (std::vector<double>{0, 0, 0, 0, 0, 7}));
    EXPECT_EQ(r.arrays_left, 0u);
  }
  // The inner block has ended, so r has released its output and the argument is gone too.
  EXPECT_EQ(eh::live_arrays(), before);
}

TEST(EmbeddedHost, ErrorUnwindsToTheCallAndFreesWhatTheCallMade) {
  eh::module probe(eh::module_path("probe"));
  const std::size_t before = eh::live_arrays();
  eh::call_result r = probe.call(1, eh::make_scalar(2));
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.identifier, "probe:failed");
  EXPECT_EQ(r.message, "Failed on purpose.");
  EXPECT_EQ(r.arrays_left, 1u);
  EXPECT_EQ(r.blocks_left, 1u);
  // r is still in scope here, so the count shows that the array reported in arrays_left was freed
  // by the host and is not held by the result.
  EXPECT_EQ(eh::live_arrays(), before);
}

TEST(EmbeddedHost, AllocationFailuresEndTheCallCleanly) {
  eh::module probe(eh::module_path("probe"));
  // The limit of 2^30 applies to the next call only. It is lifted before argument 4 is tried, so
  // that failure comes under the module's own identifier instead of the host's.
  eh::set_allocation_limit(std::size_t(1) << 30);
  eh::call_result host = probe.call(1, eh::make_scalar(3));
  eh::set_allocation_limit(std::numeric_limits<std::size_t>::max());
  EXPECT_TRUE(host.failed);
  EXPECT_EQ(host.identifier, "embedded:outOfMemory");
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
  // The 5 is stored away from position (0, 0), so the scalar is that position's implicit zero, not
  // the first stored value.
  EXPECT_EQ(mxGetScalar(eh::make_sparse(3, 3, {{1, 0, 5.0}}).get()), 0.0);
  eh::array_ptr i8 = eh::make_array(mxINT8_CLASS, {1, 1});
  static_cast<signed char *>(mxGetData(i8.get()))[0] = -3;
  // The sign must survive the conversion: the same byte read as unsigned would give 253.
  EXPECT_EQ(mxGetScalar(i8.get()), -3.0);
  EXPECT_EQ(mxGetM(eh::make_char("abc").get()), 1u);
}

TEST(GatewayHelpers, DescribeGivesTheChecksWhatTheHostHolds) {
  const eh::array_ptr arrays[] = {
      eh::make_double({2, 3, 4}), eh::make_complex({2, 1}, {1, 2}, {0, 1}),
      eh::make_sparse(3, 3, {{0, 0, 5.0}}), eh::make_array(mxINT8_CLASS, {1, 1}),
      eh::make_array(mxLOGICAL_CLASS, {1, 1}), eh::make_char("ab"),
      eh::make_array(mxCELL_CLASS, {1, 1}), eh::make_empty_with_data({0, 3})};
  // Borrowed pointers: arrays keeps ownership and must outlive both raw and the descriptions,
  // whose data can point into it.
  const mxArray *raw[8];
  for (int k = 0; k < 8; ++k) raw[k] = arrays[k].get();
  const std::vector<voxbox::arg> a = gateway::describe(8, raw);
  using voxbox::value_class;
  // Complex and sparse inputs keep the class double_ and are told apart by their flags, while a
  // cell falls to other.
  const value_class classes[] = {value_class::double_, value_class::double_, value_class::double_,
                                 value_class::int8,    value_class::logical, value_class::char_,
                                 value_class::other,   value_class::double_};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(a[k].cls, classes[k]) << k;
  EXPECT_EQ(a[0].extents, (std::vector<std::size_t>{2, 3, 4}));
  EXPECT_EQ(a[0].data, mxGetData(raw[0]));
  EXPECT_TRUE(a[1].complex);
  EXPECT_TRUE(a[2].sparse);
  EXPECT_EQ(a[5].extents, (std::vector<std::size_t>{1, 2}));
  // A cell's elements are arrays, and an empty array has none: no data for the checks.
  EXPECT_EQ(a[6].data, nullptr);
  // This array was made with a non-null data pointer, so the null must come from its zero extent.
  EXPECT_EQ(a[7].data, nullptr);
}
