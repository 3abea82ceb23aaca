// windowsum through the embedded host: the argument checks in their order and
// with their messages, how radii are read, what images are accepted, and that
// every call leaves nothing behind.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "hosts/embedded/embedded_host.h"

namespace eh = embedded_host;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
// Read column by column as 3 x 4, the columns are 1 2 3, 4 5 6, 7 8 9 and 10 11 12.
const std::vector<double> twelve = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// The module is a function-local static, so it is constructed on the first call and the tests here
// share that one instance.
const eh::module &windowsum() {
  static const eh::module m(eh::module_path("windowsum"));
  return m;
}

eh::array_ptr twelve_image() { return eh::make_double({3, 4}, twelve); }

// Each case holds its own input arrays, which must outlive the call because the test passes only
// raw pointers to them. Identifier and message are both compared in full.
struct error_case {
  const char *name;
  int output_count;
  std::vector<eh::array_ptr> inputs;
  const char *identifier;
  const char *message;
};

// The handles are pushed one by one because a braced initializer list could only copy them,
// whereas push_back can move.
std::vector<eh::array_ptr> args(eh::array_ptr a) {
  std::vector<eh::array_ptr> v;
  v.push_back(std::move(a));
  return v;
}
std::vector<eh::array_ptr> args(eh::array_ptr a, eh::array_ptr b) {
  std::vector<eh::array_ptr> v = args(std::move(a));
  v.push_back(std::move(b));
  return v;
}
std::vector<eh::array_ptr> args(eh::array_ptr a, eh::array_ptr b, eh::array_ptr c) {
  std::vector<eh::array_ptr> v = args(std::move(a), std::move(b));
  v.push_back(std::move(c));
  return v;
}
// Every case gets a fresh valid image, so only the radii or the output count can be the reason for
// the refusal.
std::vector<eh::array_ptr> image_with_radii(eh::array_ptr rv, eh::array_ptr rh) {
  return args(twelve_image(), std::move(rv), std::move(rh));
}

const char *const class_message = "Double class image is only supported.";
const char *const shape_message = "Gray scale is only supported.";
const char *const range_message = "Radius must be finite, greater than -1 and within the size range.";

std::vector<error_case> error_cases() {
  std::vector<error_case> c;
  const char *const inputs_message = "Three inputs are required: the image and the two radii.";
  c.push_back({"no input", 1, {}, "windowsum:invalidNumberOfInputs", inputs_message});
  c.push_back({"image only", 1, args(twelve_image()), "windowsum:invalidNumberOfInputs", inputs_message});
  // Two inputs are refused for their count even when no output is asked for.
  c.push_back({"one radius", 0, args(twelve_image(), eh::make_scalar(1)), "windowsum:invalidNumberOfInputs",
               inputs_message});
  c.push_back({"two outputs", 2, image_with_radii(eh::make_scalar(1), eh::make_scalar(1)),
               "windowsum:tooManyOutputs", "Only one output is returned."});
  // The class is tested before the shape.
  c.push_back({"single 3-D", 1, args(eh::make_array(mxSINGLE_CLASS, {2, 2, 3}), eh::make_scalar(1), eh::make_scalar(1)),
               "windowsum:invalidImage", class_message});
  c.push_back({"int8", 1, args(eh::make_array(mxINT8_CLASS, {3, 3}), eh::make_scalar(1), eh::make_scalar(1)),
               "windowsum:invalidImage", class_message});
  c.push_back({"logical", 1, args(eh::make_array(mxLOGICAL_CLASS, {3, 3}), eh::make_scalar(1), eh::make_scalar(1)),
               "windowsum:invalidImage", class_message});
  c.push_back({"char", 1, args(eh::make_char("abc"), eh::make_scalar(1), eh::make_scalar(1)),
               "windowsum:invalidImage", class_message});
  c.push_back({"colour image", 1, args(eh::make_double({2, 2, 3}), eh::make_scalar(1), eh::make_scalar(1)),
               "windowsum:tooManyDimensions", shape_message});
  // An extent of 0 does not excuse the extra dimensions: 0 x 2 x 1 x 2 holds no element and is
  // still refused for its shape.
  c.push_back({"4-D empty", 1, args(eh::make_double({0, 2, 1, 2}), eh::make_scalar(1), eh::make_scalar(1)),
               "windowsum:tooManyDimensions", shape_message});
  c.push_back({"sparse", 1, args(eh::make_sparse(3, 3, {{0, 0, 1.0}}), eh::make_scalar(1), eh::make_scalar(1)),
               "windowsum:sparseImage", "Sparse image is not supported."});
  // The image is judged before the radii.
  c.push_back({"bad image and radius", 1, args(eh::make_double({2, 2, 2}), eh::make_scalar(NAN), eh::make_scalar(1)),
               "windowsum:tooManyDimensions", shape_message});
  // The bounds matter most here: -1 itself is refused, while -0.5 is accepted among the sum cases,
  // and 1.8446744073709552e19 is 2^64, the first double too large for a 64-bit size.
  for (double bad : {double(NAN), inf, -inf, -1.0, -7.5, 1.8446744073709552e19, 1e300}) {
    c.push_back({"vertical radius out of range", 1, image_with_radii(eh::make_scalar(bad), eh::make_scalar(1)),
                 "windowsum:invalidRadius", range_message});
    c.push_back({"horizontal radius out of range", 1, image_with_radii(eh::make_scalar(1), eh::make_scalar(bad)),
                 "windowsum:invalidRadius", range_message});
  }
  const char *const radius_message = "Radius must be a real numeric scalar.";
  c.push_back({"empty radius", 1, image_with_radii(eh::make_double({0, 0}), eh::make_scalar(1)),
               "windowsum:radiusNotScalar", radius_message});
  c.push_back({"char radius", 1, image_with_radii(eh::make_scalar(1), eh::make_char("2")),
               "windowsum:radiusNotScalar", radius_message});
  // The first element, 1, would be a valid radius alone, so this shows that the element count is
  // checked and the rest is not silently dropped.
  c.push_back({"two-element radius", 1, image_with_radii(eh::make_row({1, 9}), eh::make_scalar(1)),
               "windowsum:radiusNotScalar", radius_message});
  c.push_back({"complex radius", 1, image_with_radii(eh::make_scalar(1), eh::make_complex({1, 1}, {1}, {1})),
               "windowsum:radiusNotScalar", radius_message});
  // The list is built from the three-argument helper and extended by hand, since args has no
  // overload for four.
  std::vector<eh::array_ptr> four = image_with_radii(eh::make_scalar(1), eh::make_scalar(1));
  four.push_back(eh::make_char("x"));
  c.push_back({"four inputs", 1, std::move(four), "windowsum:invalidNumberOfInputs", inputs_message});
  c.push_back({"sparse radius", 1, image_with_radii(eh::make_sparse(1, 1, {{0, 0, 1.0}}), eh::make_scalar(1)),
               "windowsum:radiusNotScalar", radius_message});
  return c;
}

TEST(Windowsum, RejectsBadCallsWithTheirMessageAndLeavesNothingBehind) {
  for (const error_case &c : error_cases()) {
    SCOPED_TRACE(c.name);
    // These pointers only borrow; c.inputs keeps ownership until the call has returned.
    std::vector<const mxArray *> in;
    for (const eh::array_ptr &a : c.inputs) in.push_back(a.get());
    const eh::call_result r = windowsum().call(c.output_count, in);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.identifier, c.identifier);
    EXPECT_EQ(r.message, c.message);
    // A refused call must also end with no array and no block outstanding, so an error exit is
    // held to the same count as a successful one.
    EXPECT_EQ(r.arrays_left, 0u);
    EXPECT_EQ(r.blocks_left, 0u);
  }
}

// The radii are doubles, not sizes, so that a case can pass fractions, negative fractions and
// values near the size limit.
struct sum_case {
  const char *name;
  int output_count;
  eh::array_ptr image;
  double rv, rh;
  eh::dims_t dims;
  std::vector<double> expected;  // column-major
};

std::vector<sum_case> sum_cases() {
  std::vector<sum_case> c;
  // The first element sums rows 0 to 1 of columns 0 to 1, 1 + 2 + 4 + 5 = 12. The fifth, at row 1
  // and column 1, has its full 3 x 3 window, 1 + ... + 9 = 45.
  c.push_back({"radii 1 and 1", 1, twelve_image(), 1, 1, {3, 4},
               {12, 21, 16, 27, 45, 33, 45, 72, 51, 36, 57, 40}});
  c.push_back({"no output asked: slot 0 filled", 0, twelve_image(), 1, 1, {3, 4},
               {12, 21, 16, 27, 45, 33, 45, 72, 51, 36, 57, 40}});
  // Radii truncate toward zero.
  c.push_back({"radii 1.7 and 0.2", 1, twelve_image(), 1.7, 0.2, {3, 4},
               {3, 6, 5, 9, 15, 11, 15, 24, 17, 21, 33, 23}});
  // The radii become 0 and 1, so sums run along rows only: 1 + 4 = 5 for the first element and 1 +
  // 4 + 7 = 12 for the fourth.
  c.push_back({"radii -0.5 and 1.9", 1, twelve_image(), -0.5, 1.9, {3, 4},
               {5, 7, 9, 12, 15, 18, 21, 24, 27, 17, 19, 21}});
  // An imaginary part of 100 everywhere would change every sum if it were mixed in; the expected
  // values are those of the real image.
  c.push_back({"complex: real part, real result", 1,
               eh::make_complex({3, 4}, twelve, std::vector<double>(12, 100.0)), 1, 1, {3, 4},
               {12, 21, 16, 27, 45, 33, 45, 72, 51, 36, 57, 40}});
  c.push_back({"row along its row only", 1, eh::make_row({1, 2, 3, 4}), 0, 1, {1, 4}, {3, 6, 9, 7}});
  // The horizontal radius 5 reaches past the single column and is clipped, leaving the vertical
  // sums 1 + 2, 1 + 2 + 3, 2 + 3 + 4 and 3 + 4.
  c.push_back({"column", 1, eh::make_column({1, 2, 3, 4}), 1, 5, {4, 1}, {3, 6, 9, 7}});
  // A horizontal radius of 3 just reaches all four columns from either edge, so every element is
  // the total 1 + ... + 12 = 78.
  c.push_back({"window larger than the image", 1, twelve_image(), 1e6, 3, {3, 4}, std::vector<double>(12, 78.0)});
  // The largest double below 2^w, w the size type's width.
  const double top = std::nextafter(std::ldexp(1.0, std::numeric_limits<std::size_t>::digits), 0.0);
  // A window width of 2r + 1 would not fit the size type for this radius, yet the sums must still
  // be the whole image's 78.
  c.push_back({"radii just below the size limit", 1, twelve_image(), top, top, {3, 4}, std::vector<double>(12, 78.0)});
  // The third extent of 1 does not make the image three-dimensional, so it passes the shape check
  // and the result is 3 x 4. Zero radii give back the values, exactly, since running sums of small
  // integers do not round.
  c.push_back({"trailing unit extent", 1, eh::make_double({3, 4, 1}, twelve), 0, 0, {3, 4}, twelve});
  c.push_back({"empty", 1, eh::make_double({0, 3}), 1, 1, {0, 3}, {}});
  c.push_back({"empty with a data pointer", 1, eh::make_empty_with_data({4, 0}), 2, 2, {4, 0}, {}});
  return c;
}

TEST(Windowsum, ReturnsTheClippedWindowSums) {
  for (const sum_case &c : sum_cases()) {
    SCOPED_TRACE(c.name);
    const eh::call_result r =
        windowsum().call(c.output_count, c.image, eh::make_scalar(c.rv), eh::make_scalar(c.rh));
    ASSERT_FALSE(r.failed) << r.message;
    // One output is expected even for the case that asks for none.
    ASSERT_EQ(r.outputs.size(), 1u);
    ASSERT_NE(r.outputs[0], nullptr);
    EXPECT_FALSE(mxIsComplex(r.outputs[0].get()));
    EXPECT_EQ(eh::dims_of(r.outputs[0].get()), c.dims);
    // Exact comparison is sound because all inputs and sums are small integers, which doubles hold
    // without rounding.
    EXPECT_EQ(eh::values_of(r.outputs[0].get()), c.expected);
    EXPECT_EQ(r.arrays_left, 0u);
    EXPECT_EQ(r.blocks_left, 0u);
  }
}

TEST(Windowsum, TakesAnyNumericOrLogicalScalarAsARadius) {
  // Each radius is written through its own element type, as mxGetData returns an untyped pointer.
  // Both hold 1, so the result must equal that of double radii 1 and 1.
  eh::array_ptr one = eh::make_array(mxINT16_CLASS, {1, 1});
  static_cast<short *>(mxGetData(one.get()))[0] = 1;
  eh::array_ptr yes = eh::make_array(mxLOGICAL_CLASS, {1, 1});
  static_cast<unsigned char *>(mxGetData(yes.get()))[0] = 1;
  const eh::call_result r = windowsum().call(1, twelve_image(), std::move(one), std::move(yes));
  ASSERT_FALSE(r.failed) << r.message;
  EXPECT_EQ(eh::values_of(r.outputs[0].get()),
            (std::vector<double>{12, 21, 16, 27, 45, 33, 45, 72, 51, 36, 57, 40}));
}

}  // namespace
