// patchgather, patchscatter and patchtally through the embedded host: worked
// examples, every message in its checking order, hostile inputs, and the
// adjoint identity between extraction and accumulation.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "hosts/embedded/embedded_host.h"
#include "reference.h"

namespace eh = embedded_host;
using values = std::vector<double>;

namespace {

// The function-local static loads the module on first use and keeps one object for the tests that
// follow. Its address stays the same, which HostileArgumentsNeverCrash relies on when it compares
// r.m with &scatter_module().
const eh::module &gather_module() {
  static eh::module m(eh::module_path("patchgather"));
  return m;
}
const eh::module &scatter_module() {
  static eh::module m(eh::module_path("patchscatter"));
  return m;
}
const eh::module &tally_module() {
  static eh::module m(eh::module_path("patchtally"));
  return m;
}

// An element's value is its linear index counted from 1, so an expected patch can be read as
// positions: in a 5 x 5 array, 7 is index 6, which is row 1, column 1 from 0.
values iota(std::size_t count) {
  values v(count);
  for (std::size_t i = 0; i < count; ++i) v[i] = double(i + 1);
  return v;
}

// Whole numbers from -9 to 9 keep sums and products exact in double, so results can be compared
// with EXPECT_EQ. The distribution's mapping differs between standard libraries, so derive
// expected values from the returned vector and do not hard-code them.
values small_integers(std::size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> u(-9, 9);
  values v(count);
  for (double &x : v) x = u(rng);
  return v;
}

// The one output of a successful call, with nothing left behind in the host.
const mxArray *result_of(const eh::call_result &r) {
  // Expectations are used here because the ASSERT macros need a void function. Failure is
  // signalled by the null return instead, which callers must test before using the pointer.
  EXPECT_FALSE(r.failed) << r.identifier << ": " << r.message;
  EXPECT_EQ(r.arrays_left, 0u);
  EXPECT_EQ(r.blocks_left, 0u);
  if (r.failed || r.outputs.empty() || !r.outputs[0]) {
    ADD_FAILURE() << "no result in slot 0";
    return nullptr;
  }
  // The pointer is borrowed from r, so it dies with r or when r is assigned a new result. Tests
  // that reuse r fetch the pointer again after each call.
  return r.outputs[0].get();
}

void expect_result(const eh::call_result &r, const eh::dims_t &dims, const values &expected) {
  const mxArray *out = result_of(r);
  if (!out) return;
  EXPECT_TRUE(mxIsDouble(out) && !mxIsComplex(out));
  EXPECT_EQ(eh::dims_of(out), dims);
  // Values are compared exactly and in linear, column-major order, so expected lists run down the
  // first column before the second.
  EXPECT_EQ(eh::values_of(out), expected);
}

values column(const mxArray *m, std::size_t j) {
  const values all = eh::values_of(m);
  const std::size_t rows = mxGetM(m);
  // Column j occupies the range from rows * j up to rows * (j + 1). With 4 rows, column 8 is
  // elements 32 to 35. Nothing checks the range, so j must be below the column count.
  return values(all.begin() + rows * j, all.begin() + rows * (j + 1));
}

TEST(PatchGather, WorkedExamples) {
  // 5 x 5 holding 1..25, block [2 2], step [2 2]: columns 1-4 and 9 of the grid's example.
  eh::call_result r = gather_module().call(1, eh::make_double({5, 5}, iota(25)), eh::make_row({2, 2}),
                                           eh::make_row({2, 2}));
  const mxArray *p = result_of(r);
  ASSERT_TRUE(p);
  EXPECT_EQ(eh::dims_of(p), (eh::dims_t{4, 9}));
  // Along an extent of 5, blocks of 2 with step 2 start at 0, 2 and the flush last position 3,
  // giving 3 x 3 = 9 columns. The first axis varies fastest: column 1 starts at row 2, column 0,
  // and column 3 at row 0, column 2, whose value is 11.
  const struct {
    std::size_t j;
    values v;
  } columns[] = {{0, {1, 2, 6, 7}}, {1, {3, 4, 8, 9}}, {2, {4, 5, 9, 10}}, {3, {11, 12, 16, 17}},
                 {8, {19, 20, 24, 25}}};
  for (const auto &c : columns) EXPECT_EQ(column(p, c.j), c.v) << "column " << c.j;

  // 4 x 4 x 4, block [2 2 2], no step: 8 x 27, first column a 2 x 2 x 2 corner.
  r = gather_module().call(1, eh::make_double({4, 4, 4}, iota(64)), eh::make_row({2, 2, 2}));
  p = result_of(r);
  ASSERT_TRUE(p);
  // A missing step acts as 1: there are 4 - 2 + 1 = 3 starts along each axis, so 27 blocks of 8
  // elements.
  EXPECT_EQ(eh::dims_of(p), (eh::dims_t{8, 27}));
  // Within a block the order is again column-major: 1, 2 go down the rows, 5, 6 are one column on
  // (+4), and 17 begins the next page (+16).
  EXPECT_EQ(column(p, 0), (values{1, 2, 5, 6, 17, 18, 21, 22}));

  // Whole-array block: the elements in linear order; 1 x 1 stays itself.
  expect_result(gather_module().call(1, eh::make_double({3, 7}, iota(21)), eh::make_row({3, 7})),
                {21, 1}, iota(21));
  expect_result(gather_module().call(1, eh::make_scalar(4.5), eh::make_row({1, 1})), {1, 1}, {4.5});
  // Block [1 1], step [1 1]: column j is element j.
  expect_result(gather_module().call(1, eh::make_double({2, 3}, iota(6)), eh::make_column({1, 1}),
                                     eh::make_row({1, 1})),
                {1, 6}, iota(6));
  // Step beyond the array: the first and the flush last position only.
  r = gather_module().call(1, eh::make_double({5, 5}, iota(25)), eh::make_row({2, 2}),
                           eh::make_row({10, 10}));
  p = result_of(r);
  ASSERT_TRUE(p);
  // The starts are 0 and 3 on both axes, hence 2 x 2 blocks. The last one starts at linear index 3
  // + 5 * 3 = 18, which holds 19.
  EXPECT_EQ(eh::dims_of(p), (eh::dims_t{4, 4}));
  EXPECT_EQ(column(p, 3), (values{19, 20, 24, 25}));
}

TEST(PatchGather, ProducesItsResultWithoutOutputArguments) {
  // The block covers the whole array, so there is a single column. It must arrive in slot 0 even
  // though the caller requested zero outputs.
  expect_result(gather_module().call(0, eh::make_double({2, 2}, iota(4)), eh::make_row({2, 2})),
                {4, 1}, iota(4));
}

TEST(PatchScatter, WorkedExamples) {
  // The grid's 5 x 5 example: scattering the patches of X gives X times the coverage count.
  const values x = small_integers(25, 7);
  eh::call_result patches =
      gather_module().call(1, eh::make_double({5, 5}, x), eh::make_row({2, 2}), eh::make_row({2, 2}));
  // This check has to stop the test before patches.outputs[0] is passed on, since indexing an
  // empty output vector is undefined.
  ASSERT_TRUE(result_of(patches));
  // The coverage along one axis: starts 0, 2 and 3 with length 2 cover 0-1, 2-3 and 3-4, so index
  // 3 is hit twice. Counts multiply across axes, so element (3,3) is added four times.
  const values cover1 = {1, 1, 1, 2, 1};
  values expected(25);
  for (std::size_t j = 0; j < 5; ++j)
    for (std::size_t i = 0; i < 5; ++i) expected[i + 5 * j] = x[i + 5 * j] * cover1[i] * cover1[j];
  expect_result(scatter_module().call(1, patches.outputs[0], eh::make_row({5, 5}), eh::make_row({2, 2}),
                                      eh::make_row({2, 2})),
                {5, 5}, expected);

  // A tiling grid gives back the array exactly.
  const values y = small_integers(36, 8);
  // An extent of 6 with block and step 2 has starts 0, 2 and 4. The flush position coincides with
  // the last regular one and must not be added again, or the last rows and columns would come back
  // doubled.
  patches = gather_module().call(1, eh::make_double({6, 6}, y), eh::make_row({2, 2}), eh::make_row({2, 2}));
  ASSERT_TRUE(result_of(patches));
  expect_result(scatter_module().call(1, patches.outputs[0], eh::make_row({6, 6}), eh::make_row({2, 2}),
                                      eh::make_row({2, 2})),
                {6, 6}, y);

  // Step beyond the block: rows and columns 2 and 3 (from 1) stay 0.
  expect_result(scatter_module().call(1, eh::make_double({1, 9}, iota(9)), eh::make_row({5, 5}),
                                      eh::make_row({1, 1}), eh::make_row({3, 3})),
                {5, 5}, {1, 0, 0, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 5, 6, 7, 0, 0, 8, 9});
}

TEST(PatchScatter, ReadsOnlyTheLinearOrderOfB) {
  // 4 x 9 matrix, 1 x 36 row and a longer B (extra elements unused) all agree.
  const values b = small_integers(40, 3);
  // The grid needs 4 elements in each of 9 blocks, 36 in total. The remaining 4 values of b must
  // have no influence on the sums.
  const values first(b.begin(), b.begin() + 36);
  const reference::grid g = reference::make({5, 5}, {2, 2}, {2, 2});
  const values expected = reference::scatter(g, first);
  // Size, block and step stay fixed, so a difference between the three results can come only from
  // the shape or length of B.
  const auto call = [](const eh::array_ptr &patches) {
    return scatter_module().call(1, patches, eh::make_row({5, 5}), eh::make_row({2, 2}), eh::make_row({2, 2}));
  };
  expect_result(call(eh::make_double({4, 9}, first)), {5, 5}, expected);
  expect_result(call(eh::make_double({1, 36}, first)), {5, 5}, expected);
  expect_result(call(eh::make_double({1, 40}, b)), {5, 5}, expected);
}

TEST(PatchScatter, ThirdExtentOfOneIsKept) {
  // Three size values require three block and three step values, even though the third extent is
  // 1. The host drops that trailing extent from the result's dimensions. The step 1.5 converts to
  // 1, so 25 single-element blocks restore the array.
  expect_result(scatter_module().call(0, eh::make_double({1, 25}, iota(25)), eh::make_row({5, 5, 1}),
                                      eh::make_row({1, 1, 1.5})),
                {5, 5}, iota(25));
}

TEST(PatchTally, WorkedExamples) {
  // Coverage counts are a product of one factor per axis. The loop over a is innermost, so the
  // values come out in column-major order; a 2-D case passes {1} as its third factor.
  const auto outer = [](const values &a, const values &b, const values &c) {
    values v;
    for (double z : c)
      for (double y : b)
        for (double x : a) v.push_back(x * y * z);
    return v;
  };
  struct row {
    values size, block, step;
    eh::dims_t dims;
    values expected;
  };
  // Per-axis counts follow from the starts. Extent 4, block 2, step 1 has starts 0, 1, 2 and gives
  // 1, 2, 2, 1. Extent 5, block 1, step 3 has starts 0, 3, 4 and leaves indexes 1 and 2 at 0.
  // Extent 3, block 2, step 1 gives 1, 2, 1.
  const row rows[] = {
      {{5, 5}, {2, 2}, {2, 2}, {5, 5}, outer({1, 1, 1, 2, 1}, {1, 1, 1, 2, 1}, {1})},
      {{4, 4}, {2, 2}, {}, {4, 4}, outer({1, 2, 2, 1}, {1, 2, 2, 1}, {1})},
      {{3, 4}, {3, 4}, {}, {3, 4}, values(12, 1.0)},
      {{5, 5}, {1, 1}, {3, 3}, {5, 5}, outer({1, 0, 0, 1, 1}, {1, 0, 0, 1, 1}, {1})},
      {{4, 4, 3}, {2, 2, 2}, {2, 2, 1}, {4, 4, 3}, outer({1, 1, 1, 1}, {1, 1, 1, 1}, {1, 2, 1})},
  };
  for (const row &r : rows) {
    // An empty step in the table means the argument is left out of the call, not that an empty
    // array is passed, which would be a shape error.
    eh::call_result res = r.step.empty()
                              ? tally_module().call(1, eh::make_row(r.size), eh::make_row(r.block))
                              : tally_module().call(1, eh::make_row(r.size), eh::make_row(r.block),
                                                    eh::make_row(r.step));
    expect_result(res, r.dims, r.expected);
  }
}

TEST(PatchTally, SumsToBlockLengthTimesBlockCount) {
  const reference::grid g = reference::make({11, 7, 5}, {3, 2, 4}, {4, 3, 1});
  const eh::call_result r =
      tally_module().call(1, eh::make_row({11, 7, 5}), eh::make_row({3, 2, 4}), eh::make_row({4, 3, 1}));
  const mxArray *out = result_of(r);
  ASSERT_TRUE(out);
  double sum = 0;
  for (double v : eh::values_of(out)) sum += v;
  // Every block adds 1 to each of its elements, so the total is block length times block count.
  // Here the length is 3 * 2 * 4 = 24 and the axes have 3, 3 and 2 starts, so the sum is 24 * 18 =
  // 432.
  EXPECT_EQ(sum, double(reference::length(g) * reference::count(g)));
  EXPECT_EQ(eh::values_of(out), reference::tally(g));
}

// Fractional values: the integer part of v + 0.01, after comparing v with 1.
TEST(PatchTools, SizeValuesConvertAfterTheTestAgainstOne) {
  // 2.995 + 0.01 = 3.005 gives 3 and 1.999 + 0.01 = 2.009 gives 2, while 2.5 still truncates to 2.
  // The small addition absorbs values just under a whole number and does not round to nearest.
  const struct {
    double v;
    std::size_t n;
  } rows[] = {{2.995, 3}, {2.5, 2}, {1.999, 2}, {1.0, 1}, {7.0, 7}};
  for (const auto &r : rows) {
    // The same v is used as an extent and as a block length, so both conversions have to agree.
    // The second extent stays 7 so that the block fits for the largest v.
    const eh::call_result tally = tally_module().call(1, eh::make_row({r.v, 7}), eh::make_row({1, r.v}));
    const mxArray *out = result_of(tally);
    ASSERT_TRUE(out);
    EXPECT_EQ(eh::dims_of(out), (eh::dims_t{r.n, 7})) << r.v;
    const eh::call_result gather =
        gather_module().call(1, eh::make_double({3, 7}, iota(21)), eh::make_row({1, r.v}));
    const mxArray *p = result_of(gather);
    ASSERT_TRUE(p);
    // The block is 1 by v, so the number of rows, which is the block length, shows the converted
    // value directly.
    EXPECT_EQ(mxGetM(p), r.n) << r.v;
  }
  // 0.995 + 0.01 would convert to 1, but the comparison with 1 uses the raw value and comes first,
  // so the size is refused.
  const eh::call_result r = tally_module().call(1, eh::make_row({0.995, 2}), eh::make_row({1, 1}));
  EXPECT_EQ(r.identifier, "patchtally:invalidOutputSize");
}

// The call is stored as a function so that its inputs are created while expect_failures is
// counting arrays, not when the table is built. The text pointers are not owned and must outlive
// the case; string literals do.
struct failure_case {
  const char *what;
  std::function<eh::call_result()> call;
  const char *identifier;
  const char *message;
};

void expect_failures(const std::vector<failure_case> &cases) {
  for (const failure_case &c : cases) {
    const std::size_t live = eh::live_arrays();
    const eh::call_result r = c.call();
    EXPECT_TRUE(r.failed) << c.what;
    EXPECT_EQ(r.identifier, c.identifier) << c.what;
    EXPECT_EQ(r.message, c.message) << c.what;
    EXPECT_EQ(r.arrays_left, 0u) << c.what;
    // The inputs are temporaries of c.call() and are gone by now, while r is still alive. An equal
    // count therefore also shows that a failed result holds no arrays.
    EXPECT_EQ(eh::live_arrays(), live) << c.what;
  }
}

// The modules share these texts, so the identifier's prefix is what tells which one refused the
// call. Changing a text here changes the expectation for each module that uses it.
const char inputs_msg[] = "Invalid number of input arguments.";
const char outputs_msg[] = "Too many output arguments.";
const char block_msg[] = "Invalid block size.";
const char step_msg[] = "Invalid step size.";
const char size_msg[] = "Invalid output matrix size.";
const char dims_msg[] = "Output matrix can only be 2-D or 3-D.";
const char large_msg[] = "Block size too large.";

TEST(PatchGather, MessagesInCheckingOrder) {
  const eh::module &m = gather_module();
  const auto x = [] { return eh::make_double({4, 4}, iota(16)); };
  const auto x3 = [] { return eh::make_double({3, 3, 3}); };
  const auto row = [](values v) { return eh::make_row(v); };
  const char *bad_x = "X should be a 2-D or 3-D double matrix.";
  // Several cases contain two faults, and the reported one fixes the order: input count before
  // output count, X before the block, step shape before block values, block values before step
  // values, and step values before the fit. For example, block 5 on an extent of 4 with step -1
  // reports the step. An empty X passes the check of X and fails at the fit, because a block of 1
  // exceeds an extent of 0.
  expect_failures({
      {"one input", [&] { return m.call(1, x()); }, "patchgather:invalidNumberOfInputs", inputs_msg},
      {"four inputs", [&] { return m.call(1, x(), row({1, 1}), row({1, 1}), row({1, 1})); },
       "patchgather:invalidNumberOfInputs", inputs_msg},
      {"inputs before outputs", [&] { return m.call(2, x()); }, "patchgather:invalidNumberOfInputs", inputs_msg},
      {"two outputs", [&] { return m.call(2, x(), row({1, 1})); }, "patchgather:tooManyOutputs", outputs_msg},
      {"int32 X", [&] { return m.call(1, eh::make_array(mxINT32_CLASS, {4, 4}), row({1, 1})); },
       "patchgather:invalidX", bad_x},
      {"complex X", [&] { return m.call(1, eh::make_complex({2, 2}, iota(4), iota(4)), row({1, 1})); },
       "patchgather:invalidX", bad_x},
      {"sparse X", [&] { return m.call(1, eh::make_sparse(4, 4, {{0, 0, 1}}), row({1, 1})); },
       "patchgather:invalidX", bad_x},
      {"4-D X", [&] { return m.call(1, eh::make_double({2, 2, 2, 2}), row({1, 1, 1, 1})); },
       "patchgather:invalidX", bad_x},
      {"X before block", [&] { return m.call(1, eh::make_char("ab"), row({0})); }, "patchgather:invalidX", bad_x},
      {"3-element block for 2-D X", [&] { return m.call(1, x(), row({1, 1, 1})); }, "patchgather:invalidBlockSize",
       block_msg},
      {"2 x 2 block", [&] { return m.call(1, x(), eh::make_double({2, 2}, {1, 1, 1, 1})); },
       "patchgather:invalidBlockSize", block_msg},
      {"2-element step for 3-D X", [&] { return m.call(1, x3(), row({1, 1, 1}), row({1, 1})); },
       "patchgather:invalidStepSize", step_msg},
      {"step shape before block value", [&] { return m.call(1, x(), row({0, 1}), row({1, 1, 1})); },
       "patchgather:invalidStepSize", step_msg},
      {"block value 0.995", [&] { return m.call(1, x(), row({0.995, 1})); }, "patchgather:invalidBlockSize",
       block_msg},
      {"third block value", [&] { return m.call(1, x3(), row({1, 1, 0})); }, "patchgather:invalidBlockSize",
       block_msg},
      {"block value before step value", [&] { return m.call(1, x(), row({0, 1}), row({0, 1})); },
       "patchgather:invalidBlockSize", block_msg},
      {"step value", [&] { return m.call(1, x(), row({1, 1}), row({1, 0.5})); }, "patchgather:invalidStepSize",
       step_msg},
      {"step value before block too large", [&] { return m.call(1, x(), row({5, 1}), row({1, -1})); },
       "patchgather:invalidStepSize", step_msg},
      {"block too large", [&] { return m.call(1, x(), row({4, 5})); }, "patchgather:blockTooLarge", large_msg},
      {"third block too large", [&] { return m.call(1, x3(), row({1, 1, 4})); }, "patchgather:blockTooLarge",
       large_msg},
      {"empty X", [&] { return m.call(1, eh::make_double({0, 0}), row({1, 1})); },
       "patchgather:blockTooLarge", large_msg},
  });
}

TEST(PatchScatter, MessagesInCheckingOrder) {
  const eh::module &m = scatter_module();
  // 36 elements match a 5 x 5 output with block and step 2, so cases using this B with that grid
  // fail for the fault they name and not for a short B.
  const auto b = [] { return eh::make_double({4, 9}, iota(36)); };
  const auto row = [](values v) { return eh::make_row(v); };
  const char *bad_b = "B should be a double matrix.";
  // B is checked first, then the class and shape of the size argument, then its element count,
  // then the shapes of block and step, and only then the values. So size {0, 5} with a
  // three-element block reports the block. A 2 x 2 size has four elements and is refused by its
  // count. The length of B comes last: 35 elements are one short of 4 * 9.
  expect_failures({
      {"two inputs", [&] { return m.call(1, b(), row({5, 5})); }, "patchscatter:invalidNumberOfInputs", inputs_msg},
      {"five inputs", [&] { return m.call(1, b(), row({5, 5}), row({2, 2}), row({2, 2}), row({2, 2})); },
       "patchscatter:invalidNumberOfInputs", inputs_msg},
      {"two outputs", [&] { return m.call(2, b(), row({5, 5}), row({2, 2})); }, "patchscatter:tooManyOutputs",
       outputs_msg},
      {"complex B", [&] { return m.call(1, eh::make_complex({1, 1}, {1}, {1}), row({1, 1}), row({1, 1})); },
       "patchscatter:invalidB", bad_b},
      {"single B", [&] { return m.call(1, eh::make_array(mxSINGLE_CLASS, {1, 1}), row({1, 1}), row({1, 1})); },
       "patchscatter:invalidB", bad_b},
      {"3-D B", [&] { return m.call(1, eh::make_double({1, 1, 2}), row({1, 1}), row({1, 1})); },
       "patchscatter:invalidB", bad_b},
      {"sparse B", [&] { return m.call(1, eh::make_sparse(1, 1, {{0, 0, 1}}), row({1, 1}), row({1, 1})); },
       "patchscatter:invalidB", bad_b},
      {"B before size", [&] { return m.call(1, eh::make_char("x"), row({1}), row({1, 1})); }, "patchscatter:invalidB",
       bad_b},
      {"logical size", [&] { return m.call(1, b(), eh::make_array(mxLOGICAL_CLASS, {1, 2}), row({1, 1})); },
       "patchscatter:invalidOutputSize", size_msg},
      {"3-D size", [&] { return m.call(1, b(), eh::make_double({1, 1, 2}, {5, 5}), row({1, 1})); },
       "patchscatter:invalidOutputSize", size_msg},
      {"sparse size", [&] { return m.call(1, b(), eh::make_sparse(1, 2, {{0, 0, 5}, {0, 1, 5}}), row({1, 1})); },
       "patchscatter:invalidOutputSize", size_msg},
      {"1-element size", [&] { return m.call(1, b(), row({5}), row({1})); }, "patchscatter:invalidOutputDimensions",
       dims_msg},
      {"4-element size", [&] { return m.call(1, b(), row({5, 5, 1, 1}), row({1, 1, 1, 1})); },
       "patchscatter:invalidOutputDimensions", dims_msg},
      {"size count before block shape", [&] { return m.call(1, b(), eh::make_double({2, 2}), row({0})); },
       "patchscatter:invalidOutputDimensions", dims_msg},
      {"block shape before size value", [&] { return m.call(1, b(), row({0, 5}), row({1, 1, 1})); },
       "patchscatter:invalidBlockSize", block_msg},
      {"step shape before size value", [&] { return m.call(1, b(), row({0, 5}), row({1, 1}), row({1})); },
       "patchscatter:invalidStepSize", step_msg},
      {"size value", [&] { return m.call(1, b(), row({5, 0}), row({1, 1})); }, "patchscatter:invalidOutputSize",
       size_msg},
      {"size value before block value", [&] { return m.call(1, b(), row({5, 5, 0}), row({0, 1, 1})); },
       "patchscatter:invalidOutputSize", size_msg},
      {"block value", [&] { return m.call(1, b(), row({5, 5}), row({2, 0.5})); }, "patchscatter:invalidBlockSize",
       block_msg},
      {"step value", [&] { return m.call(1, b(), row({5, 5}), row({2, 2}), row({0, 2})); },
       "patchscatter:invalidStepSize", step_msg},
      {"block too large", [&] { return m.call(1, b(), row({5, 5}), row({6, 2})); },
       "patchscatter:blockTooLarge", large_msg},
      {"B one short", [&] { return m.call(1, eh::make_double({1, 35}, iota(35)), row({5, 5}), row({2, 2}), row({2, 2})); },
       "patchscatter:tooFewElements", "B has fewer elements than block length times block count."},
      {"empty B with data", [&] { return m.call(1, eh::make_empty_with_data({0, 4}), row({2, 2}), row({1, 1})); },
       "patchscatter:tooFewElements", "B has fewer elements than block length times block count."},
  });
}

TEST(PatchTally, MessagesInCheckingOrder) {
  const eh::module &m = tally_module();
  const auto row = [](values v) { return eh::make_row(v); };
  // There is no data argument here, so the size vector is the first thing checked after the
  // argument counts. An empty size fails by its element count, with the dimensions message, while
  // a zero inside a well-formed size fails by value with the size message.
  expect_failures({
      {"one input", [&] { return m.call(1, row({5, 5})); }, "patchtally:invalidNumberOfInputs", inputs_msg},
      {"four inputs", [&] { return m.call(1, row({5, 5}), row({1, 1}), row({1, 1}), row({1, 1})); },
       "patchtally:invalidNumberOfInputs", inputs_msg},
      {"two outputs", [&] { return m.call(2, row({5, 5}), row({1, 1})); }, "patchtally:tooManyOutputs", outputs_msg},
      {"complex size", [&] { return m.call(1, eh::make_complex({1, 2}, {5, 5}, {0, 0}), row({1, 1})); },
       "patchtally:invalidOutputSize", size_msg},
      {"4-element size", [&] { return m.call(1, row({5, 5, 1, 1}), row({1, 1})); },
       "patchtally:invalidOutputDimensions", dims_msg},
      {"empty size", [&] { return m.call(1, eh::make_double({0, 0}), row({1, 1})); },
       "patchtally:invalidOutputDimensions", dims_msg},
      {"column block for 3-D", [&] { return m.call(1, row({5, 5, 5}), eh::make_column({1, 1})); },
       "patchtally:invalidBlockSize", block_msg},
      {"step shape before block value", [&] { return m.call(1, row({5, 5}), row({0, 1}), row({1, 1, 1})); },
       "patchtally:invalidStepSize", step_msg},
      {"zero in size", [&] { return m.call(1, row({5, 0}), row({1, 1})); }, "patchtally:invalidOutputSize", size_msg},
      {"block value", [&] { return m.call(1, row({5, 5}), row({-2, 1})); }, "patchtally:invalidBlockSize", block_msg},
      {"step value", [&] { return m.call(1, row({5, 5}), row({1, 1}), row({1, 0})); }, "patchtally:invalidStepSize",
       step_msg},
      {"block too large", [&] { return m.call(1, row({5, 5}), row({5, 6})); }, "patchtally:blockTooLarge",
       large_msg},
  });
}

// NaN, infinities and values without a size-type form fail with the message
// of the argument that holds them, in every position of every size vector.
TEST(PatchTools, NonFiniteAndHugeSizesAreRejectedByTheirArgument) {
  const double inf = std::numeric_limits<double>::infinity();
  // Comparisons with NaN are false, so a check written as v < 1 would let it through. 2^64 is one
  // past the largest 64-bit size, and 0.5 is below 1 before conversion.
  const values bad = {NAN, inf, -inf, 1e300, 18446744073709551616.0, -1.0, 0.0, 0.5};
  const auto row = [](values v) { return eh::make_row(v); };
  for (double v : bad) {
    // The case names do not contain the value, so the trace adds v to failure messages raised
    // inside expect_failures.
    SCOPED_TRACE(v);
    // The other arguments are valid in each case, so the message must come from the argument
    // holding v. The position of v varies to reach the first, second and third entries.
    expect_failures({
        {"gather block", [&] { return gather_module().call(1, eh::make_double({3, 3}), row({1, v})); },
         "patchgather:invalidBlockSize", block_msg},
        {"gather step", [&] { return gather_module().call(1, eh::make_double({3, 3}), row({1, 1}), row({v, 1})); },
         "patchgather:invalidStepSize", step_msg},
        {"scatter size", [&] { return scatter_module().call(1, eh::make_double({1, 1}), row({1, 1, v}), row({1, 1, 1})); },
         "patchscatter:invalidOutputSize", size_msg},
        {"scatter block", [&] { return scatter_module().call(1, eh::make_double({1, 1}), row({1, 1}), row({v, 1})); },
         "patchscatter:invalidBlockSize", block_msg},
        {"tally step", [&] { return tally_module().call(1, row({2, 2, 2}), row({1, 1, 1}), row({1, 1, v})); },
         "patchtally:invalidStepSize", step_msg},
        {"tally size", [&] { return tally_module().call(1, row({v, 2}), row({1, 1})); }, "patchtally:invalidOutputSize",
         size_msg},
    });
  }
  // The largest step that fits the size type is valid: the first and the last
  // position only (2^64 - 2048 in 64-bit builds, 2^32 - 1 in 32-bit ones).
  const double largest = std::floor(std::nextafter(std::ldexp(1.0, std::numeric_limits<std::size_t>::digits), 0.0));
  // Extent 4 with block 1 has its last start at 3, so the coverage is 1, 0, 0, 1. With a step this
  // large, repeatedly adding it to a position would wrap around the size type, so the number of
  // starts must not depend on such a sum.
  expect_result(tally_module().call(1, row({4, 1}), row({1, 1}), row({largest, 1})), {4, 1}, {1, 0, 0, 1});
}

// Sizes whose element or byte counts overflow are refused before anything is
// allocated.
TEST(PatchTools, CountsThatOverflowAreRefused) {
  // Sizes that fit the size type (w bits) while their products do not: 2^40
  // and 2^31 in 64-bit builds.
  constexpr int width = std::numeric_limits<std::size_t>::digits;
  // With 64 bits the exponents are 64 * 5 / 8 = 40 and 64 / 2 - 1 = 31. The product of two t40 is
  // 2^80 elements, which overflows at once. Two t31 give 2^62 elements, which fit, but at 8 bytes
  // each they need 2^65 bytes.
  const double t40 = std::ldexp(1.0, width * 5 / 8), t31 = std::ldexp(1.0, width / 2 - 1);
  const auto row = [](values v) { return eh::make_row(v); };
  // In the scatter output case a step of 2^40 leaves two starts per axis, so four elements of B
  // suffice and the output size is what fails. In the last case the block length is 2^78, which
  // would wrap to 0 in 64 bits and make a short B look long enough; overflow has to count as too
  // few elements.
  expect_failures({
      {"tally elements", [&] { return tally_module().call(1, row({t40, t40}), row({1, 1})); }, "patchtally:outOfMemory",
       "Out of memory."},
      {"tally bytes", [&] { return tally_module().call(1, row({t31, t31}), row({1, 1})); },
       "patchtally:outOfMemory", "Out of memory."},
      {"scatter output", [&] { return scatter_module().call(1, eh::make_double({1, 4}), row({t40, t40}), row({1, 1}), row({t40, t40})); },
       "patchscatter:outOfMemory", "Out of memory."},
      {"scatter L N", [&] { return scatter_module().call(1, eh::make_double({1, 4}), row({t40, t40}), row({t40 / 2, t40 / 2})); },
       "patchscatter:tooFewElements", "B has fewer elements than block length times block count."},
  });
}

// Every class, complexity, sparsity and 0 to 4 extents in every argument
// position: each call fails cleanly or succeeds, and leaves nothing behind.
TEST(PatchTools, HostileArgumentsNeverCrash) {
  // Makers are functions because each call needs a new array, which is destroyed again at the end
  // of its iteration.
  std::vector<std::function<eh::array_ptr()>> makers;
  for (int c = mxCELL_CLASS; c <= mxUINT64_CLASS; ++c)
    if (c != mxVOID_CLASS) makers.push_back([c] { return eh::make_array(mxClassID(c), {1, 2}); });
  for (const eh::dims_t &d : std::vector<eh::dims_t>{{}, {2}, {0, 2}, {2, 1}, {3, 1}, {2, 2, 2}, {1, 2, 1, 2}, {0, 0, 0, 0}})
    makers.push_back([d] { return eh::make_double(d); });
  makers.push_back([] { return eh::make_complex({1, 2}, {2, 2}, {0, 0}); });
  makers.push_back([] { return eh::make_sparse(1, 2, {{0, 1, 2}}); });
  makers.push_back([] { return eh::make_sparse(2, 1, {}, true); });
  makers.push_back([] { return eh::make_empty_with_data({0, 2}); });
  makers.push_back([] { return eh::make_char("22"); });
  // A well-formed argument is included too, so the loop also covers calls that can succeed.
  makers.push_back([] { return eh::make_row({2, 2}); });

  // Each module appears with and without its optional step, so that the step position is tested as
  // well.
  const struct {
    const eh::module *m;
    int inputs;
  } routines[] = {{&gather_module(), 2}, {&gather_module(), 3}, {&scatter_module(), 3},
                  {&scatter_module(), 4}, {&tally_module(), 2},  {&tally_module(), 3}};
  const std::size_t live = eh::live_arrays();
  for (const auto &r : routines)
    for (int pos = 0; pos < r.inputs; ++pos)
      for (const auto &make : makers)
        for (int nout : {0, 1}) {
          std::vector<eh::array_ptr> held;
          // The row {2, 2} serves as a valid size, block or step, leaving position pos as the one
          // under test.
          for (int i = 0; i < r.inputs; ++i) held.push_back(i == pos ? make() : eh::make_row({2, 2}));
          // A scatter onto 2 x 2 with a 2 x 2 block needs four elements, and the two-element
          // filler would end the call as too short. B is replaced unless it is itself the argument
          // under test.
          if (r.m == &scatter_module() && pos != 0) held[0] = eh::make_double({4, 1}, {1, 2, 3, 4});
          std::vector<const mxArray *> in;
          // The input list holds raw pointers while held owns the arrays, so held must stay alive
          // and unchanged until the call returns.
          for (const auto &h : held) in.push_back(h.get());
          const eh::call_result res = r.m->call(nout, in);
          EXPECT_EQ(res.arrays_left, 0u);
          EXPECT_EQ(res.blocks_left, 0u);
          if (res.failed) {
            // The exact error depends on the maker and the position, so only the form is checked:
            // an identifier must contain a colon.
            EXPECT_NE(res.identifier.find(':'), std::string::npos) << res.message;
          }
        }
  EXPECT_EQ(eh::live_arrays(), live);
}

// <gather(X), B> = <X, scatter(B)> for the same grid; small whole numbers
// keep both sums exact.
TEST(PatchTools, ScatterIsTheAdjointOfGather) {
  // The rows cover overlapping blocks, a step of 1, three dimensions, and a step beyond the array.
  // In the last row the middle axis has starts 0 and 4 only, so elements between them are in no
  // block and must contribute nothing to either sum.
  const struct {
    eh::dims_t dims;
    values block, step;
  } rows[] = {{{9, 7}, {3, 2}, {2, 4}}, {{6, 6}, {2, 2}, {1, 1}}, {{5, 8, 6}, {2, 3, 2}, {2, 2, 3}},
              {{4, 5, 3}, {4, 1, 3}, {1, 9, 1}}};
  // The seed advances with each use, so x and b are drawn from different sequences and the rows do
  // not repeat one another.
  unsigned seed = 11;
  for (const auto &r : rows) {
    std::size_t count = 1;
    for (std::size_t d : r.dims) count *= d;
    const values x = small_integers(count, seed++);
    const eh::call_result gx =
        gather_module().call(1, eh::make_double(r.dims, x), eh::make_row(r.block), eh::make_row(r.step));
    const mxArray *p = result_of(gx);
    ASSERT_TRUE(p);
    const values px = eh::values_of(p);
    // B gets one value per patch element, and below it is given the same shape as the gather
    // result, so both inner products pair up the same positions.
    const values b = small_integers(px.size(), seed++);
    values size;
    for (std::size_t d : r.dims) size.push_back(double(d));
    const eh::call_result sb = scatter_module().call(1, eh::make_double({mxGetM(p), mxGetN(p)}, b),
                                                     eh::make_row(size), eh::make_row(r.block), eh::make_row(r.step));
    const mxArray *s = result_of(sb);
    ASSERT_TRUE(s);
    const values sv = eh::values_of(s);
    double left = 0, right = 0;
    for (std::size_t i = 0; i < px.size(); ++i) left += px[i] * b[i];
    for (std::size_t i = 0; i < x.size(); ++i) right += x[i] * sv[i];
    EXPECT_EQ(left, right);
    // Two routines that returned only zeros would satisfy the equality, so the sum must also be
    // nonzero. A new row or seed could give zero by chance and would then need different data.
    EXPECT_NE(left, 0.0);
  }
}

}  // namespace
