// 32-bit builds: sizes beyond the pointer width, and volumes beyond the
// denoisers' 32-bit extents, are refused with their documented identifiers,
// never wrapped round. The volumes cannot exist in a 32-bit address space, so
// their rows go to the argument checks with extents alone; the rest go
// through the gateways. 64-bit builds hold these sizes (their own tests cover
// the 64-bit limits).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "hosts/embedded/embedded_host.h"
#include "lib/protocol/routines.h"

namespace eh = embedded_host;

namespace {

constexpr bool narrow = std::numeric_limits<std::size_t>::digits == 32;
const double two32 = 4294967296.0;

// The identifier a gateway call ends with, "" when it succeeds.
template <class... Args>
std::string gateway(const char *routine, int outputs, const Args &...in) {
  const eh::call_result r = eh::module(eh::module_path(routine)).call(outputs, in...);
  EXPECT_EQ(r.arrays_left, 0u) << routine;
  return r.identifier;
}

// The identifier the checks of a denoiser refuse a volume of these extents
// with; the volume's data is never read.
std::string denoiser_checks(bool local, std::vector<std::size_t> extents) {
  static const double one = 1, sample = 0;
  const auto scalar = [](const double &v) {
    return voxbox::arg{voxbox::value_class::double_, false, false, {1, 1}, &v};
  };
  std::vector<voxbox::arg> in = {{voxbox::value_class::double_, false, false, std::move(extents), &sample},
                                 scalar(one), scalar(one), scalar(one)};
  if (!local) in.push_back(scalar(one));
  try {
    if (local)
      voxbox::check_voldenoise_local(in.data(), static_cast<int>(in.size()), 1);
    else
      voxbox::check_voldenoise(in.data(), static_cast<int>(in.size()), 1);
  } catch (const voxbox::error &e) {
    return e.identifier();
  }
  return "";
}

eh::array_ptr row(const std::vector<double> &v) { return eh::make_row(v); }
eh::array_ptr image(std::size_t m, std::size_t n) { return eh::make_double({m, n}); }

struct limit_case {
  const char *what;
  std::function<std::string()> identifier;
  const char *expected;  // "" for a call that must succeed
};

const std::vector<limit_case> &cases() {
  static const std::vector<limit_case> c = {
      {"gather block of 2^32", [] { return gateway("patchgather", 1, image(4, 4), row({1, two32})); },
       "patchgather:invalidBlockSize"},
      {"gather step of 2^32", [] { return gateway("patchgather", 1, image(4, 4), row({1, 1}), row({two32, 1})); },
       "patchgather:invalidStepSize"},
      {"gather step of 2^32 - 1", [] { return gateway("patchgather", 1, image(4, 4), row({1, 1}), row({two32 - 1, 1})); },
       ""},
      {"scatter extent of 2^32", [] { return gateway("patchscatter", 1, image(1, 1), row({two32, 1}), row({1, 1})); },
       "patchscatter:invalidOutputSize"},
      {"scatter of 2^32 elements", [] { return gateway("patchscatter", 1, image(1, 1), row({65536, 65536}), row({1, 1})); },
       "patchscatter:tooFewElements"},
      {"tally extent of 2^32", [] { return gateway("patchtally", 1, row({two32, 1}), row({1, 1})); },
       "patchtally:invalidOutputSize"},
      {"tally of 2^32 elements", [] { return gateway("patchtally", 1, row({65536, 65536}), row({1, 1})); },
       "patchtally:outOfMemory"},
      {"tally of 2^33 bytes", [] { return gateway("patchtally", 1, row({32768, 32768}), row({1, 1})); },
       "patchtally:outOfMemory"},
      {"window radius of 2^32", [] { return gateway("windowsum", 1, image(3, 4), eh::make_scalar(two32), eh::make_scalar(1)); },
       "windowsum:invalidRadius"},
      {"window radius of 2^32 - 1", [] { return gateway("windowsum", 1, image(3, 4), eh::make_scalar(two32 - 1), eh::make_scalar(1)); },
       ""},
      {"volume of 2^31 voxels", [] { return denoiser_checks(false, {2048, 1024, 1024}); }, "voldenoise:volumeTooLarge"},
      {"volume of 2^33 voxels", [] { return denoiser_checks(false, {4096, 2048, 1024}); }, "voldenoise:volumeTooLarge"},
      {"local volume of 2^31 voxels", [] { return denoiser_checks(true, {2048, 1024, 1024}); },
       "voldenoise_local:volumeTooLarge"},
      {"extent of 2^31 - 1000", [] { return denoiser_checks(false, {2147482648, 1}); }, "voldenoise:extentTooLarge"},
      {"local extent of 2^31 - 1000", [] { return denoiser_checks(true, {1, 2147482648}); },
       "voldenoise_local:extentTooLarge"},
  };
  return c;
}

TEST(SizeLimits32, SizesBeyondThePointerWidthAreRefused) {
  if (!narrow) GTEST_SKIP() << "a 64-bit build: these sizes fit";
  for (const limit_case &c : cases()) EXPECT_EQ(c.identifier(), c.expected) << c.what;
}

}  // namespace
