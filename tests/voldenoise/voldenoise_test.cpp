// voldenoise through the embedded host: the refused calls, the documented
// special cases, and repeated calls.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "hosts/embedded/embedded_host.h"

namespace eh = embedded_host;

namespace {

// Loaded on first use and kept for the whole program, so the tests share one module and anything a
// call left behind in it would reach the next.
const eh::module &voldenoise() {
  static eh::module m(eh::module_path("voldenoise"));
  return m;
}

// Deterministic values around base: with base 50 and 210 voxels they stay between 45 and about
// 55.2, positive and never constant.
std::vector<double> wavy(std::size_t n, double base) {
  std::vector<double> v(n);
  for (std::size_t p = 0; p < n; ++p) v[p] = base + 5 * std::sin(1.3 * p) + 0.001 * p;
  return v;
}

// The numbers go in the routine's input order after the volume. outputs is how many results the
// caller asks for; some tests pass 0 and still read slot 0.
eh::call_result denoise(const eh::array_ptr &volume, double v, double f, double h, double rician,
                        int outputs = 1) {
  // The temporary scalars live until the end of this full expression, which is after the call has
  // returned.
  return voldenoise().call(outputs, volume, eh::make_scalar(v), eh::make_scalar(f),
                           eh::make_scalar(h), eh::make_scalar(rician));
}

}  // namespace

// Apart from the rows with a wrong input or output count, each row puts one bad argument into an
// otherwise valid call and expects the identifier and message of that argument.
TEST(Voldenoise, RefusesCallsOutsideItsContract) {
  const double inf = std::numeric_limits<double>::infinity();
  const eh::array_ptr vol = eh::make_double({4, 4, 4}, wavy(64, 50));
  struct row {
    // Plain pointers that own nothing; the array_ptr variables declared below must stay alive
    // until the last row has run.
    std::vector<const mxArray *> inputs;
    int outputs;
    const char *id, *message;
  };
  eh::array_ptr s0 = eh::make_scalar(0), s1 = eh::make_scalar(1), s2 = eh::make_scalar(2);
  eh::array_ptr neg = eh::make_scalar(-1), nan = eh::make_scalar(NAN), pinf = eh::make_scalar(inf);
  // 103^3 voxels: more than 2^20 and than the volume's 64.
  eh::array_ptr big_f = eh::make_scalar(51), empty = eh::make_double({0, 0});
  // One element, so the size is right and only the character class can cause the refusal.
  eh::array_ptr text = eh::make_char("a");
  // All imaginary parts are zero, yet the array must be refused: being stored as complex is
  // enough.
  eh::array_ptr cplx = eh::make_complex({2, 2, 2}, std::vector<double>(8, 1), std::vector<double>(8, 0));
  eh::array_ptr sparse = eh::make_sparse(3, 3, {{0, 0, 1.0}});
  eh::array_ptr single = eh::make_array(mxSINGLE_CLASS, {2, 2, 2});
  eh::array_ptr four_d = eh::make_double({2, 2, 2, 2});
  const char *count = "voldenoise:invalidNumberOfInputs";
  const std::vector<row> rows = {
      {{vol.get(), s1.get(), s1.get(), s1.get()}, 1, count, "Exactly five inputs are required."},
      {{vol.get(), s1.get(), s1.get(), s1.get(), s0.get(), s0.get()}, 1, count,
       "Exactly five inputs are required."},
      {{}, 1, count, "Exactly five inputs are required."},
      {{vol.get(), s1.get(), s1.get(), s1.get(), s0.get()}, 2, "voldenoise:tooManyOutputs",
       "At most one output is allowed."},
      {{cplx.get(), s1.get(), s1.get(), s1.get(), s0.get()}, 1, "voldenoise:invalidVolume",
       "The volume must be a real, dense double array."},
      {{sparse.get(), s1.get(), s1.get(), s1.get(), s0.get()}, 1, "voldenoise:invalidVolume",
       "The volume must be a real, dense double array."},
      {{single.get(), s1.get(), s1.get(), s1.get(), s0.get()}, 1, "voldenoise:invalidVolume",
       "The volume must be a real, dense double array."},
      {{four_d.get(), s1.get(), s1.get(), s1.get(), s0.get()}, 1, "voldenoise:tooManyDimensions",
       "The volume must have at most three dimensions."},
      {{vol.get(), neg.get(), s1.get(), s1.get(), s0.get()}, 1, "voldenoise:invalidSearchRadius",
       "The search radius must be a finite number of at least 0."},
      {{vol.get(), nan.get(), s1.get(), s1.get(), s0.get()}, 1, "voldenoise:invalidSearchRadius",
       "The search radius must be a finite number of at least 0."},
      {{vol.get(), empty.get(), s1.get(), s1.get(), s0.get()}, 1, "voldenoise:invalidSearchRadius",
       "The search radius must be a finite number of at least 0."},
      {{vol.get(), s1.get(), pinf.get(), s1.get(), s0.get()}, 1, "voldenoise:invalidBlockSize",
       "The block half-size must be a finite number of at least 0."},
      {{vol.get(), s1.get(), text.get(), s1.get(), s0.get()}, 1, "voldenoise:invalidBlockSize",
       "The block half-size must be a finite number of at least 0."},
      {{vol.get(), s1.get(), big_f.get(), s1.get(), s0.get()}, 1, "voldenoise:blockTooLarge",
       "The block must not hold more voxels than the volume or 2^20, whichever is more."},
      {{vol.get(), s1.get(), s1.get(), s1.get(), nan.get()}, 1, "voldenoise:invalidRicianSwitch",
       "The Rician switch must be a finite number."},
      {{vol.get(), s1.get(), s1.get(), s0.get(), s0.get()}, 1, "voldenoise:invalidNoiseLevel",
       "The noise level must be a finite number above 0."},
      {{vol.get(), s1.get(), s1.get(), neg.get(), s0.get()}, 1, "voldenoise:invalidNoiseLevel",
       "The noise level must be a finite number above 0."},
      {{vol.get(), s1.get(), s1.get(), pinf.get(), s0.get()}, 1, "voldenoise:invalidNoiseLevel",
       "The noise level must be a finite number above 0."},
  };
  for (const row &r : rows) {
    // Called directly and not through denoise, which always passes five inputs and so could not
    // build the rows with none, four or six.
    const eh::call_result c = voldenoise().call(r.outputs, r.inputs);
    EXPECT_TRUE(c.failed) << r.id;
    EXPECT_EQ(c.identifier, r.id);
    EXPECT_EQ(c.message, r.message);
    // A refused call must also leave no arrays behind in the host.
    EXPECT_EQ(c.arrays_left, 0u) << r.id;
  }
}

#if defined(__SANITIZE_THREAD__)
// GCC announces ThreadSanitizer with a macro, Clang through __has_feature. That test is nested in
// its own #if because a compiler without __has_feature could not parse the call within the #elif.
#define DENOISE_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DENOISE_UNDER_TSAN 1
#endif
#endif

// The two arrays separate two limits. The first has 2^11 * 2^10 * 2^10 = 2^31 elements, one too
// many, with small extents. The second has 2^31 - 1000 elements, which passes the element limit,
// but its extent lies 24 above 2^31 - 1024.
TEST(Voldenoise, RefusesVolumesBeyondThirtyTwoBitIndices) {
  // Arrays of 2^31 elements and of a 2^31 - 1000 extent, never touched: the
  // host's zero-filled memory stays virtual. Skipped where that much address
  // space is not to be had (ThreadSanitizer refuses such allocations).
#ifdef DENOISE_UNDER_TSAN
  GTEST_SKIP() << "no 16 GiB allocations under ThreadSanitizer";
#endif
  // Declared outside the try block so that the array survives it and can be used and released
  // below.
  eh::array_ptr big;
  try {
    big = eh::make_array(mxDOUBLE_CLASS, {1u << 11, 1u << 10, 1u << 10});
  } catch (...) {
    GTEST_SKIP() << "16 GiB of address space not available";
  }
  eh::call_result r = denoise(big, 1, 1, 1, 0);
  EXPECT_EQ(r.identifier, "voldenoise:volumeTooLarge");
  EXPECT_EQ(r.message, "The volume must have fewer than 2^31 elements.");
  // Frees the 16 GiB before the next array, which is nearly as large; holding both would need
  // twice the address space, and the second allocation has no skip around it.
  big.reset();
  const eh::array_ptr tall = eh::make_array(mxDOUBLE_CLASS, {(1u << 31) - 1000, 1});
  r = denoise(tall, 1, 1, 1, 0);
  EXPECT_EQ(r.identifier, "voldenoise:extentTooLarge");
  EXPECT_EQ(r.message, "Each extent of the volume must be below 2^31 - 1024.");
}

TEST(Voldenoise, EmptyVolumeGivesAnEmptyResultOfTheSameExtents) {
  for (const eh::dims_t &dims : {eh::dims_t{0, 0}, eh::dims_t{3, 0, 4}, eh::dims_t{2, 3, 0}}) {
    for (bool with_data : {false, true}) {
      const eh::array_ptr vol = with_data ? eh::make_empty_with_data(dims) : eh::make_double(dims);
      // The last argument asks for no outputs, yet slot 0 must still hold the result that is read
      // below.
      const eh::call_result r = denoise(vol, 2, 1, 1, 1, 0);
      ASSERT_FALSE(r.failed) << r.message;
      // The zero must stay in its place: a 3x0x4 input gives 3x0x4 and not 0x0.
      EXPECT_EQ(eh::dims_of(r.outputs[0].get()), eh::dims_of(vol.get()));
    }
  }
}

TEST(Voldenoise, SearchRadiusZeroGivesTheInputBack) {
  // Every centre stores its own block with weight 1. With f = 0 each voxel
  // has at most one estimate, u*1/1 = u exactly; larger blocks average k
  // copies of u, equal up to rounding.
  const std::vector<double> in = wavy(7 * 6 * 5, 50);
  const eh::array_ptr vol = eh::make_double({7, 6, 5}, in);
  for (double f : {0.0, 1.0, 2.0}) {
    const eh::call_result r = denoise(vol, 0, f, 3, 0.9);  // 0.9 truncates to 0: off
    ASSERT_FALSE(r.failed) << r.message;
    const std::vector<double> out = eh::values_of(r.outputs[0].get());
    for (std::size_t p = 0; p < in.size(); ++p) {
      if (f == 0) {
        EXPECT_EQ(out[p], in[p]);
      } else {
        // The tolerance is relative, about 5e-12 for a voxel near 50, which leaves room for the
        // rounding of summing and dividing k copies.
        EXPECT_NEAR(out[p], in[p], 1e-13 * std::fabs(in[p])) << p;
      }
    }
  }
}

// With h = 2, the centre at index 0 holds 3 and becomes sqrt(9 - 8) = 1; the one at index 2 holds
// 2, and 4 - 8 is negative, so it becomes 0.
TEST(Voldenoise, RicianWithoutSearchRemovesTheBiasPerVoxel) {
  // f = 0, v = 0: a centre voxel u becomes sqrt(u*u - 2h^2) or 0; the others
  // keep their value. h = 2: bias 8.
  const std::vector<double> in = {3, 5, 2, 7, 1, 9, 4, 6};  // 4x2x1
  const eh::array_ptr vol = eh::make_double({4, 2}, in);
  // 2.7 truncates to 2, and it must act exactly like 1: any nonzero whole part turns the
  // correction on.
  for (double on : {1.0, 2.7}) {
    const eh::call_result r = denoise(vol, 0, 0, 2, on);
    ASSERT_FALSE(r.failed) << r.message;
    const std::vector<double> out = eh::values_of(r.outputs[0].get());
    for (std::size_t p = 0; p < in.size(); ++p) {
      const bool is_centre = p % 4 % 2 == 0 && p / 4 == 0;  // x even, y = 0
      const double t = in[p] * in[p] - 8.0;
      const double expected = is_centre ? (t > 0 ? std::sqrt(t) : 0.0) : in[p];
      EXPECT_EQ(out[p], expected) << p;
    }
  }
}

// A mean of 0 is too small for a centre to search, so each block is stored with weight 1. With the
// switch on, 0 - 2 * 1.5 * 1.5 = -4.5 is negative and must give 0, not the NaN of its square root.
TEST(Voldenoise, ZeroVolumeStaysZeroWithTheSwitchOnOrOff) {
  const eh::array_ptr vol = eh::make_double({6, 5, 4});
  for (double on : {0.0, 1.0}) {
    const eh::call_result r = denoise(vol, 2, 1, 1.5, on);
    ASSERT_FALSE(r.failed);
    EXPECT_EQ(eh::values_of(r.outputs[0].get()), std::vector<double>(120, 0.0));
  }
}

TEST(Voldenoise, BlockHalfSizeZeroFiltersOnlyTheCentres) {
  const std::vector<double> in = wavy(6 * 5 * 4, 50);
  const eh::array_ptr vol = eh::make_double({6, 5, 4}, in);
  // h = 20 divides distances by 400, so neighbours that pass the preselection get weights large
  // enough to move a centre.
  const eh::call_result r = denoise(vol, 1, 0, 20, 0);
  ASSERT_FALSE(r.failed);
  const std::vector<double> out = eh::values_of(r.outputs[0].get());
  int changed = 0;
  for (std::size_t p = 0; p < in.size(); ++p) {
    const std::size_t x = p % 6, y = p / 6 % 5;
    // z is left out on purpose. Four slices make four slabs of one slice each, and every slab
    // starts with a centre slice, so all slices hold centres.
    if (x % 2 == 0 && y % 2 == 0) {
      changed += out[p] != in[p];
    } else {
      EXPECT_EQ(out[p], in[p]) << p;  // cover 0: the input value
    }
  }
  // Without this a routine that merely copied its input would pass. Not every centre has to
  // change, since one may find no similar neighbour.
  EXPECT_GT(changed, 0);
}

// The corrected call runs between two uncorrected ones, so a switch kept in the module would alter
// the third result.
TEST(Voldenoise, SameBitsEveryCallAndTheSwitchDoesNotCarryOver) {
  const std::vector<double> in = wavy(11 * 9 * 10, 60);
  const eh::array_ptr vol = eh::make_double({11, 9, 10}, in);
  const eh::call_result off = denoise(vol, 2, 1, 4, 0);
  const eh::call_result on = denoise(vol, 2, 1, 4, 1);
  const eh::call_result off_again = denoise(vol, 2, 1, 4, 0, 0);  // no output asked: slot 0 still set
  ASSERT_FALSE(off.failed || on.failed || off_again.failed);
  // Stops here if the slot is empty, because the comparison below reads the array behind it.
  ASSERT_NE(off_again.outputs[0], nullptr);
  // Shows that the switch matters on this volume; if both results were equal, a switch carried
  // over could not be noticed.
  EXPECT_NE(eh::values_of(on.outputs[0].get()), eh::values_of(off.outputs[0].get()));
  EXPECT_EQ(eh::values_of(off_again.outputs[0].get()), eh::values_of(off.outputs[0].get()));
  EXPECT_EQ(off.arrays_left + on.arrays_left, 0u);
  EXPECT_EQ(off.blocks_left + on.blocks_left, 0u);
}

TEST(Voldenoise, SingleSliceAndOversizedBlocksAreServed) {
  // A 2-D array is one slice; f = 3 exceeds nz = 1 and ny = 2, and the
  // reflection keeps folding. The result stays finite and of the same size.
  const std::vector<double> in = wavy(9 * 2, 40);
  const eh::array_ptr vol = eh::make_double({9, 2}, in);
  // The block spans 7x7x7 = 343 voxels while the volume has 18, so most of it lies outside and is
  // filled by reflection.
  const eh::call_result r = denoise(vol, 3, 3, 5, 0);
  ASSERT_FALSE(r.failed) << r.message;
  // The extra parentheses keep the macro from splitting the braced list at its comma.
  EXPECT_EQ(eh::dims_of(r.outputs[0].get()), (eh::dims_t{9, 2}));
  for (double x : eh::values_of(r.outputs[0].get())) EXPECT_TRUE(std::isfinite(x));
  // Up to 2^20 voxels a block may exceed the volume: 101^3 here.
  const eh::call_result wide = denoise(vol, 0, 50, 5, 0);
  // 101^3 = 1030301 stays below 2^20 = 1048576; a half-size of 51 gives 103^3 = 1092727 and is
  // refused.
  ASSERT_FALSE(wide.failed) << wide.message;
  // A huge search radius is the whole volume.
  const eh::call_result all = denoise(vol, 1e300, 3, 5, 0);
  // The largest offset in a 9x2 slice is 8, so a radius of 10 already reaches every voxel from any
  // centre. 1e300 fits no integer type and has to be limited before conversion to give the same
  // bits.
  const eh::call_result ten = denoise(vol, 10, 3, 5, 0);
  EXPECT_EQ(eh::values_of(all.outputs[0].get()), eh::values_of(ten.outputs[0].get()));
}
