// eigpairfield through the embedded host: results, start modes, the first
// page rule, the cap conversion and every refused call.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "hosts/embedded/embedded_host.h"

namespace eh = embedded_host;

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();
// Each step with diag(2, 1, 1) doubles the first component against the other two. From equal
// components, 10 steps give the ratio 1024 : 1 and d1 is about 1 / 1024; one step more gives 2048
// : 1 and d2, about 1 / 2048.
const double d1 = 0.0009765615686787577, d2 = 0.0004882811335847198;
// The first component and the value after those 10 steps; value1 falls short of the true
// eigenvalue 2 by about 1.5 / 512^2 = 5.7e-6.
const double v1 = 0.9999990463270478, value1 = 1.9999942779895716;

// The fourteen inputs of a call over an M x N grid of diag(2, 1, 1)
// matrices, explicit start from the default start vector, cap 1000,
// tolerance 1e-6; tests replace single slots.
struct call_args {
  // Slots 0 to 8 hold the matrix entries row by row, 9 to 11 the start vector, 12 the cap and 13
  // the tolerance. The messages of the gateway count from 1, so slot 4 is its input 5.
  std::vector<eh::array_ptr> slot;
  call_args(std::size_t M, std::size_t N) {
    const std::size_t n = M * N;
    const double diag[9] = {2, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int k = 0; k < 9; ++k) slot.push_back(eh::make_double({M, N}, std::vector<double>(n, diag[k])));
    for (int k = 0; k < 3; ++k) slot.push_back(eh::make_double({M, N}, std::vector<double>(n, 0.57735026918962584)));
    slot.push_back(eh::make_scalar(1000));
    slot.push_back(eh::make_scalar(1e-6));
  }
  // Returns borrowed pointers, good only while this object and its slots live. A count below 14
  // drops the last inputs; one above repeats slot 0, so that the surplus input is itself a valid
  // array and only the number of inputs is wrong.
  std::vector<const mxArray *> raw(std::size_t count = 14) const {
    std::vector<const mxArray *> r;
    for (std::size_t k = 0; k < count && k < slot.size(); ++k) r.push_back(slot[k].get());
    for (std::size_t k = slot.size(); k < count; ++k) r.push_back(slot[0].get());
    return r;
  }
};

class Eigpairfield : public testing::Test {
 protected:
  // GoogleTest builds the fixture anew for each test, so no two tests share this module object.
  eh::module m{eh::module_path("eigpairfield")};
  eh::call_result call(const call_args &a, int nout = 4, std::size_t count = 14) {
    return m.call(nout, a.raw(count));
  }
};

TEST_F(Eigpairfield, ExplicitAndWarmStartGiveTheWorkedResults) {
  // All four calls use the same matrices and differ only in grid shape and start. In one column
  // the second element continues from the first one's result and needs a single further step (d2);
  // in one row it heads its own column and repeats the first result (d1).
  call_args explicit_start(2, 1);
  call_args warm_column(2, 1), warm_row(1, 2), warm_with_data(2, 1);
  for (int k = 9; k < 12; ++k) {
    warm_column.slot[k] = eh::make_double({0, 0});
    warm_row.slot[k] = eh::make_double({0, 0});
  }
  // An empty array selects the warm start whatever its data pointer, in any
  // one of the three start slots.
  warm_with_data.slot[10] = eh::make_empty_with_data({0, 1});
  struct expected {
    const char *name;
    const call_args *args;
    std::vector<double> second;  // vx, vy, vz, value of element 1
  } cases[] = {
      {"explicit", &explicit_start, {v1, d1, d1, value1}},
      {"warm, one column", &warm_column, {0.9999997615815062, d2, d2, 1.9999985694907423}},
      {"warm, one row", &warm_row, {v1, d1, d1, value1}},
      {"warm, one empty slot with data", &warm_with_data, {0.9999997615815062, d2, d2, 1.9999985694907423}},
  };
  for (const expected &c : cases) {
    SCOPED_TRACE(c.name);
    eh::call_result r = call(*c.args);
    ASSERT_FALSE(r.failed) << r.message;
    ASSERT_EQ(r.outputs.size(), 4u);
    EXPECT_EQ(r.arrays_left, 0u);
    const eh::dims_t dims = eh::dims_of(c.args->slot[0].get());
    // Element 0 heads a column in every case, so the warm start gives it the default vector, the
    // same one the explicit start passes.
    const std::vector<double> first = {v1, d1, d1, value1};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(eh::dims_of(r.outputs[k].get()), dims);
      const std::vector<double> v = eh::values_of(r.outputs[k].get());
      // The two numbers are elements 0 and 1 of output k; comparing whole vectors also fixes the
      // length at two.
      EXPECT_EQ(v, (std::vector<double>{first[k], c.second[k]})) << "output " << k;
    }
  }
}

TEST_F(Eigpairfield, OnlyTheFirstPageOfEachInputIsRead) {
  call_args flat(2, 1), paged(2, 1);
  // Slot 0 of 2 x 1 x 3 whose later pages hold other numbers; slot 5 longer
  // than needed.
  paged.slot[0] = eh::make_double({2, 1, 3}, {2, 2, 9, 9, 5, 5});
  // Slot 5 is row 1, column 2 of the matrix, which is zero in diag(2, 1, 1), so sixteen zeros
  // leave the matrices as they were.
  paged.slot[5] = eh::make_double({4, 4}, std::vector<double>(16, 0.0));
  eh::call_result a = call(flat), b = call(paged);
  ASSERT_FALSE(b.failed) << b.message;
  for (int k = 0; k < 4; ++k) {
    // The results take only the rows and columns of input 1; its three pages do not show in them.
    EXPECT_EQ(eh::dims_of(b.outputs[k].get()), (eh::dims_t{2, 1}));
    EXPECT_EQ(eh::values_of(b.outputs[k].get()), eh::values_of(a.outputs[k].get()));
  }
}

TEST_F(Eigpairfield, EmptyGridGivesEmptyResults) {
  // The empty shapes differ, and each result has to repeat its own: 0 x 3 must not come back as 3
  // x 0 or 0 x 0.
  for (eh::dims_t dims : {eh::dims_t{0, 3}, eh::dims_t{3, 0}}) {
    call_args a(dims[0], dims[1]);
    eh::call_result r = call(a);
    ASSERT_FALSE(r.failed) << r.message;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(eh::dims_of(r.outputs[k].get()), dims);
  }
}

// Results exist only for the slots the host provides.
TEST_F(Eigpairfield, FewerOutputs) {
  call_args a(2, 1);
  for (int nout : {0, 1, 2, 3}) {
    SCOPED_TRACE(nout);
    eh::call_result r = call(a, nout);
    ASSERT_FALSE(r.failed) << r.message;
    // A call that asks for no output still gets one, as MATLAB does for ans, so 0 and 1 both
    // expect a single result.
    ASSERT_EQ(r.outputs.size(), static_cast<std::size_t>(nout < 1 ? 1 : nout));
    EXPECT_EQ(eh::values_of(r.outputs[0].get()), (std::vector<double>{v1, v1}));
    EXPECT_EQ(r.arrays_left, 0u);
  }
}

TEST_F(Eigpairfield, CapIsTruncatedOverTheWholeUnsignedRange) {
  // Runs one diag(2, 1, 1) element and returns its value. A failed call is recorded here and
  // yields NaN, which equals nothing, rather than reading an output that may not exist.
  auto value_with_cap = [&](double cap, double tol = 1e-6) {
    call_args a(1, 1);
    a.slot[12] = eh::make_scalar(cap);
    a.slot[13] = eh::make_scalar(tol);
    eh::call_result r = call(a);
    EXPECT_FALSE(r.failed) << r.message;
    return r.failed ? nan : eh::values_of(r.outputs[3].get())[0];
  };
  // Rounding would turn 2.9 into 3; the next line shows that 2 and 3 steps give different values,
  // so this equality does prove truncation.
  EXPECT_EQ(value_with_cap(2.9), value_with_cap(2));
  EXPECT_NE(value_with_cap(3), value_with_cap(2));
  EXPECT_EQ(value_with_cap(10), value1);  // diag(2, 1, 1) converges in 10 steps
  // 9.3e18 is above the signed 64-bit range, 1.8446744073709552e19 is 2^64, one past the largest
  // unsigned value, and 1e300 is far beyond. Each must act as a large cap, under which the element
  // converges as usual.
  for (double huge : {9.3e18, 1.8446744073709552e19, 1e300}) EXPECT_EQ(value_with_cap(huge), value1);
  EXPECT_EQ(value_with_cap(0), 0.0);  // no step: value 0
  // Negative zero is not less than zero, so it is accepted as cap 0, unlike the -0.5 refused in
  // RefusedCalls.
  EXPECT_EQ(value_with_cap(-0.0), 0.0);
  // Tolerance 0 runs every step of the cap; NaN and negative ones as well.
  EXPECT_EQ(value_with_cap(20, 0), value_with_cap(20, nan));
  EXPECT_EQ(value_with_cap(20, 0), value_with_cap(20, -1));
  // Twenty steps go past the ten after which tolerance 1e-6 stops, so the value has moved closer
  // to 2.
  EXPECT_NE(value_with_cap(20, 0), value1);
}

TEST_F(Eigpairfield, RefusedCalls) {
  const std::string not_double_1 = "Input 1 must be a real double array.";
  // One faulty call: the output and input counts, the slot to replace with its array, and the
  // identifier and message expected back.
  struct refused {
    const char *name;
    int nout;
    std::size_t count;
    int slot;  // replaced by bad, or -1
    eh::array_ptr bad;
    const char *id;
    std::string message;
  };
  std::vector<refused> cases;
  auto add = [&](const char *name, int slot, eh::array_ptr bad, const char *id, std::string message,
                 int nout = 4, std::size_t count = 14) {
    // The array is moved into the case, and later out of it into the call, so each case can run
    // only once.
    cases.push_back({name, nout, count, slot, std::move(bad), id, std::move(message)});
  };
  const char *few = "eigpairfield:tooFewElements";
  const char *cap_scalar = "The iteration cap must be a real numeric scalar.";
  const char *cap_value = "The iteration cap must be finite and not negative.";
  const char *tol_scalar = "The tolerance must be a real numeric scalar.";
  add("no inputs", -1, nullptr, "eigpairfield:invalidNumberOfInputs", "Fourteen inputs are required.", 4, 0);
  add("13 inputs", -1, nullptr, "eigpairfield:invalidNumberOfInputs", "Fourteen inputs are required.", 4, 13);
  add("15 inputs", -1, nullptr, "eigpairfield:invalidNumberOfInputs", "Fourteen inputs are required.", 4, 15);
  // Both counts are wrong here; the reply must name the inputs, which fixes the order of the two
  // checks.
  add("input count before output count", -1, nullptr, "eigpairfield:invalidNumberOfInputs",
      "Fourteen inputs are required.", 5, 13);
  add("5 outputs", -1, nullptr, "eigpairfield:tooManyOutputs", "At most four outputs are returned.", 5);
  // The array has the right 2 x 1 size, so only its class can cause the refusal.
  add("single", 0, eh::make_array(mxSINGLE_CLASS, {2, 1}), "eigpairfield:invalidInput", not_double_1);
  add("int32", 4, eh::make_array(mxINT32_CLASS, {2, 1}), "eigpairfield:invalidInput",
      "Input 5 must be a real double array.");
  add("char", 8, eh::make_char("ab"), "eigpairfield:invalidInput", "Input 9 must be a real double array.");
  add("complex", 1, eh::make_complex({2, 1}, {1, 1}, {0, 0}), "eigpairfield:invalidInput",
      "Input 2 must be a real double array.");
  add("sparse", 0, eh::make_sparse(2, 1, {{0, 0, 1.0}}), "eigpairfield:invalidInput", not_double_1);
  // An empty start array selects the warm start, but only if it is a double array: the class is
  // checked on empty inputs too.
  add("empty start of another class", 11, eh::make_array(mxCHAR_CLASS, {0, 0}), "eigpairfield:invalidInput",
      "Input 12 must be a real double array.");
  // The 2 x 1 grid needs two elements in every entry array, and this one has one.
  add("short entry", 6, eh::make_double({1, 1}, {1}), few,
      "Input 7 has fewer elements than the rows times columns of input 1.");
  // One element is neither empty, which would mean a warm start, nor enough for the two elements
  // of the grid.
  add("short start", 10, eh::make_double({1, 1}, {1}), few,
      "Input 11 has fewer elements than the rows times columns of input 1.");
  // Rows times columns is 2, yet with zero pages the array holds nothing, so input 1 fails the
  // size rule it sets itself.
  add("first input without pages", 0, eh::make_double({2, 1, 0}), few,
      "Input 1 has fewer elements than the rows times columns of input 1.");
  add("cap empty", 12, eh::make_double({0, 0}), "eigpairfield:capNotScalar", cap_scalar);
  add("cap with two elements", 12, eh::make_row({1, 2}), "eigpairfield:capNotScalar", cap_scalar);
  // A single character has one element, so it is refused for being text and not for its size.
  add("cap text", 12, eh::make_char("9"), "eigpairfield:capNotScalar", cap_scalar);
  add("cap complex", 12, eh::make_complex({1, 1}, {5}, {1}), "eigpairfield:capNotScalar", cap_scalar);
  add("cap sparse", 12, eh::make_sparse(1, 1, {{0, 0, 5.0}}), "eigpairfield:capNotScalar", cap_scalar);
  // -0.5 would truncate to 0, a valid cap, so the sign has to be tested before the conversion.
  for (double v : {nan, inf, -inf, -1.0, -0.5})
    add("bad cap value", 12, eh::make_scalar(v), "eigpairfield:invalidCap", cap_value);
  // Only the form of the tolerance is refused. Its value is free: the cap test above passes NaN
  // and -1 and gets results.
  add("tolerance empty", 13, eh::make_double({0, 0}), "eigpairfield:toleranceNotScalar", tol_scalar);
  add("tolerance with two elements", 13, eh::make_row({1, 2}), "eigpairfield:toleranceNotScalar", tol_scalar);
  add("tolerance complex", 13, eh::make_complex({1, 1}, {5}, {1}), "eigpairfield:toleranceNotScalar",
      tol_scalar);
  add("tolerance text", 13, eh::make_char("a"), "eigpairfield:toleranceNotScalar", tol_scalar);

  for (refused &c : cases) {
    SCOPED_TRACE(c.name);
    call_args a(2, 1);
    // Replaces one slot of an otherwise valid call, so the refusal can come from that slot alone;
    // -1 keeps all slots, for the cases about counts.
    if (c.slot >= 0) a.slot[c.slot] = std::move(c.bad);
    eh::call_result r = call(a, c.nout, c.count);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.identifier, c.id);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.arrays_left, 0u);
  }
}

}  // namespace
