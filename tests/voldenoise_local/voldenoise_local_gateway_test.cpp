// voldenoise_local through the embedded host: the result against the slow
// reference, the switch and its reading, edge volumes, repeatability, refused
// calls, and nothing left behind.
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "hosts/embedded/embedded_host.h"
#include "tests/voldenoise_local/voldenoise_local_reference.h"

namespace {

using embedded_host::make_double;
using embedded_host::make_scalar;
using embedded_host::values_of;
using reference::volume_shape;

// The module is loaded on the first call and then shared by all tests in this program. State kept
// between calls would therefore show up in the tests that repeat a call.
const embedded_host::module &routine() {
  static embedded_host::module m(embedded_host::module_path("voldenoise_local"));
  return m;
}

// A positive phantom (two levels) with Rician noise.
std::vector<double> rician_volume(volume_shape s, unsigned seed) {
  // A fixed seed gives the same volume each time within a run, so two calls can be compared bit
  // for bit.
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 3.0);
  std::vector<double> vol(s.count());
  for (int z = 0; z < s.nz; ++z)
    for (int y = 0; y < s.ny; ++y)
      for (int x = 0; x < s.nx; ++x) {
        // In a 12 x 11 x 9 volume, voxels with x > 4 and y > 2 are 60. The rest is 0 in slices 0,
        // 3 and 6 and 25 in the others.
        const double clean = (x > s.nx / 3 && y > s.ny / 4) ? 60.0 : (z % 3 == 0 ? 0.0 : 25.0);
        const double re = clean + noise(rng), im = noise(rng);
        // The magnitude of a signal with noise in both parts is never negative, and the zero
        // background turns into small positive values.
        vol[s.index(x, y, z)] = std::sqrt(re * re + im * im);
      }
  return vol;
}

// The radii and the switch are doubles so that tests can pass fractions and negative values, which
// the routine has to interpret itself.
embedded_host::call_result denoise(const std::vector<double> &vol, volume_shape s, double v,
                                   double f, double rician) {
  auto in = make_double({std::size_t(s.nx), std::size_t(s.ny), std::size_t(s.nz)}, vol);
  return routine().call(1, in, make_scalar(v), make_scalar(f), make_scalar(rician));
}

// A failed call is reported here and gives an empty vector, so outputs[0] is never read after a
// failure. Each successful call is also checked for arrays and blocks left behind.
std::vector<double> output_of(const embedded_host::call_result &r) {
  EXPECT_FALSE(r.failed) << r.identifier << ": " << r.message;
  EXPECT_EQ(r.arrays_left, 0u);
  EXPECT_EQ(r.blocks_left, 0u);
  return r.failed ? std::vector<double>() : values_of(r.outputs[0].get());
}

// The sizes are compared first, so memcmp never reads past the shorter vector. Two failed calls
// would compare equal, but output_of has already failed the test by then.
bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(voldenoise_local, matches_reference) {
  struct shape_case {
    volume_shape s;
    int v, f;
  };
  // Extents below the smoothing window's reach, a single slice, nz = 3 with
  // five empty slabs, and a block larger than the volume.
  const shape_case cases[] = {{{12, 11, 9}, 2, 1}, {{10, 9, 1}, 3, 1}, {{7, 6, 3}, 1, 1},
                              {{4, 3, 2}, 1, 5}, {{9, 8, 12}, 1, 2}};
  unsigned seed = 3;
  for (const shape_case &c : cases)
    for (bool rician : {false, true}) {
      // The seed moves on with every run, so the ten combinations of shape and switch use seeds 3
      // to 12 and no two share a volume.
      const std::vector<double> vol = rician_volume(c.s, seed++);
      const std::vector<double> got = output_of(denoise(vol, c.s, c.v, c.f, rician));
      EXPECT_TRUE(same_bits(got, reference::voldenoise_local(vol, c.s, c.v, c.f, rician)))
          << c.s.nx << "x" << c.s.ny << "x" << c.s.nz << " v=" << c.v << " f=" << c.f
          << (rician ? " rician" : "");
    }
}

TEST(voldenoise_local, switch_is_read_anew_and_truncated) {
  const volume_shape s{10, 9, 6};
  const std::vector<double> vol = rician_volume(s, 21);
  const std::vector<double> off = output_of(denoise(vol, s, 2, 1, 0));
  const std::vector<double> on = output_of(denoise(vol, s, 2, 1, 1));
  // Shows that the switch changes the result at all; without this the equalities below would prove
  // nothing.
  EXPECT_FALSE(same_bits(on, off));
  // On, then off again: nothing carries over. 0.5 and -3 are off, 2.7 on.
  EXPECT_TRUE(same_bits(output_of(denoise(vol, s, 2, 1, 0)), off));
  EXPECT_TRUE(same_bits(output_of(denoise(vol, s, 2, 1, 0.5)), off));
  // Truncation leaves -3 as it is, so off means not above zero rather than equal to zero.
  EXPECT_TRUE(same_bits(output_of(denoise(vol, s, 2, 1, -3)), off));
  EXPECT_TRUE(same_bits(output_of(denoise(vol, s, 2, 1, 2.7)), on));
  // Radii truncate toward zero too.
  EXPECT_TRUE(same_bits(output_of(denoise(vol, s, 2.9, 1.5, 0)), off));
}

TEST(voldenoise_local, same_bits_on_every_run) {
  const volume_shape s{14, 13, 11};
  const std::vector<double> vol = rician_volume(s, 5);
  for (double rician : {0.0, 1.0}) {
    // The first result is the yardstick for three more runs, so a result that depends on thread
    // timing or leftover memory would show as a changed bit.
    const std::vector<double> first = output_of(denoise(vol, s, 2, 1, rician));
    for (int run = 0; run < 3; ++run)
      EXPECT_TRUE(same_bits(output_of(denoise(vol, s, 2, 1, rician)), first)) << run;
  }
}

TEST(voldenoise_local, edge_volumes) {
  // A zero volume: no centre is searched and the result is 0, switch on or off.
  const volume_shape s{6, 5, 4};
  for (double rician : {0.0, 1.0})
    for (double value : output_of(denoise(std::vector<double>(s.count(), 0.0), s, 2, 1, rician)))
      ASSERT_EQ(value, 0.0);
  // Without a search and without the switch every voxel averages copies of
  // itself.
  const std::vector<double> vol = rician_volume(s, 8);
  const std::vector<double> same = output_of(denoise(vol, s, 0, 1, 0));
  // Adding equal copies and dividing by their number can round, hence a tolerance relative to the
  // voxel instead of an exact match.
  for (int p = 0; p < s.count(); ++p) EXPECT_NEAR(same[p], vol[p], 1e-12 * std::fabs(vol[p]));
  // With the switch on the result is a magnitude: never negative, never NaN.
  for (double value : output_of(denoise(vol, s, 2, 1, 1))) ASSERT_GE(value, 0.0);
  // An extent of 0: an empty result of the same extents.
  for (const embedded_host::dims_t &dims :
       {embedded_host::dims_t{0, 4, 3}, embedded_host::dims_t{5, 0}, embedded_host::dims_t{3, 4, 0}}) {
    const auto r = routine().call(1, make_double(dims), make_scalar(2), make_scalar(1), make_scalar(1));
    // Stops the test here on failure, because the next line reads outputs[0].
    ASSERT_FALSE(r.failed) << r.message;
    EXPECT_EQ(embedded_host::dims_of(r.outputs[0].get()), dims);
  }
  // A 2-D volume is one slice, and its result keeps the two extents.
  const auto r = routine().call(0, make_double({6, 5}, std::vector<double>(30, 4.0)), make_scalar(1),
                                make_scalar(1), make_scalar(1));
  // The call asks for 0 outputs, yet one result still has to come back in outputs[0].
  ASSERT_FALSE(r.failed) << r.message;
  EXPECT_EQ(embedded_host::dims_of(r.outputs[0].get()), (embedded_host::dims_t{6, 5}));
}

TEST(voldenoise_local, refused_calls) {
  using embedded_host::make_array;
  // A valid volume and valid scalars, so each case below is wrong in one argument or count and the
  // identifier can be tied to it.
  auto vol = make_double({3, 3, 3}, std::vector<double>(27, 1.0));
  auto one = make_scalar(1);
  struct refusal {
    embedded_host::call_result result;
    const char *identifier;
  };
  // All calls run while this array is built, before the first check. The input counts 3 and 5 lie
  // on either side of the required four. A half-size of 645 gives a side of 1291, whose cube
  // 2151685171 is above the largest signed 32-bit value 2147483647; 644 would still fit with
  // 2141700569.
  const refusal cases[] = {
      {routine().call(1, vol, one, one), "voldenoise_local:invalidNumberOfInputs"},
      {routine().call(1, vol, one, one, one, one), "voldenoise_local:invalidNumberOfInputs"},
      {routine().call(2, vol, one, one, one), "voldenoise_local:tooManyOutputs"},
      {routine().call(1, make_array(mxSINGLE_CLASS, {3, 3, 3}), one, one, one),
       "voldenoise_local:invalidVolume"},
      {routine().call(1, make_array(mxDOUBLE_CLASS, {2, 2, 2}, true), one, one, one),
       "voldenoise_local:invalidVolume"},
      {routine().call(1, embedded_host::make_sparse(3, 3, {{0, 0, 1.0}}), one, one, one),
       "voldenoise_local:invalidVolume"},
      {routine().call(1, make_array(mxDOUBLE_CLASS, {2, 2, 2, 2}), one, one, one),
       "voldenoise_local:tooManyDimensions"},
      {routine().call(1, vol, make_scalar(NAN), one, one), "voldenoise_local:invalidSearchRadius"},
      {routine().call(1, vol, make_scalar(-1), one, one), "voldenoise_local:invalidSearchRadius"},
      {routine().call(1, vol, one, make_scalar(INFINITY), one), "voldenoise_local:invalidBlockSize"},
      {routine().call(1, vol, one, make_double({0, 0}), one), "voldenoise_local:invalidBlockSize"},
      {routine().call(1, vol, one, make_scalar(645), one), "voldenoise_local:blockTooLarge"},
      {routine().call(1, vol, one, one, make_scalar(NAN)), "voldenoise_local:invalidRicianSwitch"},
      {routine().call(1, vol, one, one, embedded_host::make_char("on")),
       "voldenoise_local:invalidRicianSwitch"},
  };
  for (const refusal &c : cases) {
    // EXPECT rather than ASSERT, so one wrong case does not hide the ones after it.
    EXPECT_TRUE(c.result.failed) << c.identifier;
    EXPECT_EQ(c.result.identifier, c.identifier);
    EXPECT_EQ(c.result.arrays_left, 0u) << c.identifier;
  }
  EXPECT_EQ(cases[0].result.message, "Exactly four inputs are required.");
}

TEST(voldenoise_local, host_out_of_memory_is_a_clean_error) {
  // The inputs are made before the limit is set, so the limit meets only the call. The volume
  // holds 2048 doubles, or 16384 bytes, far above the 1000 allowed, and a result of that size
  // cannot be allocated.
  auto vol = make_double({16, 16, 8}, std::vector<double>(16 * 16 * 8, 3.0));
  auto one = make_scalar(1);
  embedded_host::set_allocation_limit(1000);
  const auto r = routine().call(1, vol, one, one, one);
  // Lifted straight after the call and before any check, since the limit would otherwise stay in
  // force for later allocations.
  embedded_host::set_allocation_limit(static_cast<std::size_t>(-1));
  EXPECT_TRUE(r.failed);
  // The identifier carries the host's prefix, not the routine's: the error comes from the host's
  // allocator.
  EXPECT_EQ(r.identifier, "embedded:outOfMemory");
  EXPECT_EQ(r.arrays_left, 0u);
}

}  // namespace
