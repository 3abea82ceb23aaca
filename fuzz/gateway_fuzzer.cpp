// libFuzzer harness for every gateway: it decodes the fuzzer's bytes into a
// call - an output count, an input count and host arrays of any class,
// complexity, sparsity and shape, with awkward values - and makes it through
// the embedded host. A crash, a sanitizer report, an escaped exception, a
// result outside the output slots or memory left behind is a finding.
//
// FUZZ_ROUTINE=<name> fuzzes one routine; otherwise the first byte picks one.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "hosts/embedded/embedded_host.h"
#include "fuzz/byte_reader.h"
#include "lib/protocol/routines.h"

namespace eh = embedded_host;

namespace {

// Every routine of the routine table: none can be left unfuzzed.
#define VOXBOX_NAME(name, results) #name,
const char *const k_routines[] = {VOXBOX_ROUTINES(VOXBOX_NAME)};
#undef VOXBOX_NAME
constexpr int k_routine_count = sizeof k_routines / sizeof k_routines[0];

std::vector<std::unique_ptr<eh::module>> g_modules;
int g_only = -1;

double awkward_value(byte_reader &in) {
  static const double palette[] = {
      0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 8.0, -1.0, -0.5, 0.5, 0.995, 1.999, 2.5, 1e-5, 1e300, -1e300,
      4294967296.0, 9007199254740993.0, 18446744073709551616.0, 1e19,
      std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min(),
      2147483648.0, -2147483649.0, 100.0, 1e16, 0.25, 7.0, 6.0, 10.0};
  const std::uint8_t pick = in.byte();
  if (pick < 200) return palette[pick % (sizeof palette / sizeof palette[0])];
  double v = 0;
  const std::uint64_t bits = in.u64();
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

mxClassID pick_class(byte_reader &in) {
  const std::uint8_t c = in.byte();
  if (c < 170) return mxDOUBLE_CLASS;
  static const mxClassID others[] = {mxSINGLE_CLASS, mxINT8_CLASS,   mxUINT8_CLASS,  mxINT16_CLASS,
                                     mxUINT16_CLASS, mxINT32_CLASS,  mxUINT32_CLASS, mxINT64_CLASS,
                                     mxUINT64_CLASS, mxLOGICAL_CLASS, mxCHAR_CLASS,  mxCELL_CLASS,
                                     mxSTRUCT_CLASS};
  return others[c % (sizeof others / sizeof others[0])];
}

eh::array_ptr make_input(byte_reader &in) {
  const std::uint8_t shape = in.byte();
  const std::size_t ndims = shape % 5;  // 0..4 extents; fewer than two become two
  eh::dims_t dims;
  for (std::size_t d = 0; d < ndims; ++d) {
    const std::uint8_t e = in.byte();
    dims.push_back(e < 240 ? e % 9 : 9 + e % 24);
  }
  const std::uint8_t flags = in.byte();
  if (flags % 13 == 0) {
    // Sparse: a few stored values in a small matrix.
    const std::size_t m = 1 + in.byte() % 6, n = 1 + in.byte() % 6;
    std::vector<eh::sparse_entry> entries;
    const std::size_t count = in.byte() % 4;
    for (std::size_t k = 0; k < count; ++k)
      entries.push_back({in.byte() % m, in.byte() % n, awkward_value(in)});
    return eh::make_sparse(m, n, entries, flags % 2 == 0);
  }
  if (flags % 11 == 1) return eh::make_empty_with_data(dims.empty() ? eh::dims_t{0, 0} : dims);
  const mxClassID cls = pick_class(in);
  const bool complex = flags % 7 == 2 && cls != mxCHAR_CLASS && cls != mxLOGICAL_CLASS;
  eh::array_ptr a = eh::make_array(cls, dims, complex);
  if (cls == mxDOUBLE_CLASS && mxGetData(a.get())) {
    double *p = mxGetPr(a.get());
    const std::size_t n = mxGetNumberOfElements(a.get());
    // Fill with one pattern so that shapes matter more than every byte.
    const std::uint8_t fill = in.byte();
    for (std::size_t i = 0; i < n; ++i)
      p[i] = fill % 3 == 0 ? awkward_value(in) : static_cast<double>((i * (fill | 1)) % 17) - (fill % 5 == 1 ? 3 : 0);
  } else if (void *data = mxGetData(a.get())) {
    std::size_t width = 1;
    switch (cls) {
      case mxSINGLE_CLASS: case mxINT32_CLASS: case mxUINT32_CLASS: width = 4; break;
      case mxINT64_CLASS: case mxUINT64_CLASS: width = 8; break;
      case mxINT16_CLASS: case mxUINT16_CLASS: case mxCHAR_CLASS: width = 2; break;
      default: width = 1;
    }
    auto *bytes = static_cast<std::uint8_t *>(data);
    const std::size_t total = mxGetNumberOfElements(a.get()) * width;
    for (std::size_t i = 0; i < total; ++i) bytes[i] = in.byte();
  }
  return a;
}

// Brings the first element of a numeric array within [-limit, limit], in its
// own class.
template <class T>
void clamp_element(void *data, double limit) {
  T &v = *static_cast<T *>(data);
  const double d = static_cast<double>(v);
  if (std::isfinite(d) && std::fabs(d) > limit) v = static_cast<T>(std::copysign(limit, d));
}

// Some arguments legitimately ask for unbounded work (an iteration cap of 1e18
// with a tolerance of 0, a search radius of 1e9 on a large volume); the
// harness keeps them small so that a slow run is a finding, not the request.
// A scalar parameter may come in any numeric class, so each is bounded in its
// own; a logical holds 0 or 1 already, and other classes are refused.
void bound_cost(const std::string &routine, std::vector<eh::array_ptr> &inputs) {
  auto clamp_first = [&](std::size_t slot, double limit) {
    if (slot >= inputs.size()) return;
    mxArray *a = inputs[slot].get();
    void *data = mxGetData(a);
    if (mxIsSparse(a) || !data || mxGetNumberOfElements(a) == 0) return;
    switch (mxGetClassID(a)) {
      case mxDOUBLE_CLASS: clamp_element<double>(data, limit); break;
      case mxSINGLE_CLASS: clamp_element<float>(data, limit); break;
      case mxINT8_CLASS: clamp_element<std::int8_t>(data, limit); break;
      case mxUINT8_CLASS: clamp_element<std::uint8_t>(data, limit); break;
      case mxINT16_CLASS: clamp_element<std::int16_t>(data, limit); break;
      case mxUINT16_CLASS: clamp_element<std::uint16_t>(data, limit); break;
      case mxINT32_CLASS: clamp_element<std::int32_t>(data, limit); break;
      case mxUINT32_CLASS: clamp_element<std::uint32_t>(data, limit); break;
      case mxINT64_CLASS: clamp_element<std::int64_t>(data, limit); break;
      case mxUINT64_CLASS: clamp_element<std::uint64_t>(data, limit); break;
      default: break;
    }
  };
  if (routine == "eigpairfield") clamp_first(12, 200);
  if ((routine == "voldenoise" || routine == "voldenoise_local") && !inputs.empty()) {
    // A denoiser compares about voxels / 8 centres with (2v+1)^3 candidates
    // over blocks of (2f+1)^3: the radii's bounds shrink with the volume so
    // that a call stays within some 2^20 voxel pairs (a tenth of a second
    // under the sanitizers and the fuzzer's tracing) however large the
    // volume the bytes describe; small volumes keep the large radii.
    const double centres = static_cast<double>(mxGetNumberOfElements(inputs[0].get())) / 8 + 1;
    auto cube = [](int r) { return static_cast<double>(2 * r + 1) * (2 * r + 1) * (2 * r + 1); };
    int v = 4, f = 3;
    while (v > 0 && centres * cube(v) * cube(f) > double(1 << 20)) --v;
    while (f > 0 && centres * cube(v) * cube(f) > double(1 << 20)) --f;
    clamp_first(1, v);
    clamp_first(2, f);
  }
  if (routine == "voldenoise_grouped" && !inputs.empty()) {
    // Without a pilot the call runs voldenoise (v 5, f 1) first: the
    // volume's bytes bound that; the sizes keep the groups' work near 2^20
    // voxel pairs: b^3 per comparison, (2r+1)^3 comparisons and the
    // transforms of K blocks per reference.
    const double voxels = static_cast<double>(mxGetNumberOfElements(inputs[0].get())) + 1;
    int b = 8, r = 3, k = 64;
    auto cost = [&] { return voxels * (double(2 * r + 1) * (2 * r + 1) * (2 * r + 1) + k) * b * b * b; };
    while (r > 0 && cost() > double(1 << 22)) --r;
    while (b > 1 && cost() > double(1 << 22)) --b;
    while (k > 1 && cost() > double(1 << 22)) k /= 2;
    clamp_first(4, b);
    clamp_first(6, r);
    clamp_first(7, k);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // FUZZ_ROUTINE must name a routine of the table: a name it lacks would
  // fuzz nothing and report clean.
  const char *only = std::getenv("FUZZ_ROUTINE");
  for (int r = 0; r < k_routine_count; ++r)
    if (only && std::strcmp(only, k_routines[r]) == 0) g_only = r;
  if (only && g_only < 0) {
    std::fprintf(stderr, "fuzz: FUZZ_ROUTINE=%s is no routine of the table\n", only);
    std::abort();
  }
  for (int r = 0; r < k_routine_count; ++r) {
    if (g_only >= 0 && r != g_only) {
      g_modules.emplace_back();
      continue;
    }
    try {
      g_modules.emplace_back(new eh::module(eh::module_path(k_routines[r])));
    } catch (const std::exception &e) {
      std::fprintf(stderr, "fuzz: %s\n", e.what());
      std::abort();
    }
  }
  // Requests for huge outputs fail inside the host like a real out-of-memory.
  eh::set_allocation_limit(std::size_t(64) << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  byte_reader in(data, size);
  const int routine = g_only >= 0 ? g_only : in.byte() % k_routine_count;
  const int output_count = in.byte() % 6;
  const std::uint8_t count_byte = in.byte();
  const std::size_t input_count = count_byte < 200 ? count_byte % 6 : count_byte % 16;
  std::vector<eh::array_ptr> inputs;
  for (std::size_t i = 0; i < input_count; ++i) inputs.push_back(make_input(in));
  bound_cost(k_routines[routine], inputs);

  const std::size_t live_before = eh::live_arrays();
  std::vector<const mxArray *> raw;
  for (const eh::array_ptr &a : inputs) raw.push_back(a.get());
  eh::call_result r = g_modules[routine]->call(output_count, raw);
  if (r.identifier == "embedded:escapedException") {
    std::fprintf(stderr, "fuzz: %s let an exception escape: %s\n", k_routines[routine], r.message.c_str());
    std::abort();
  }
  if (r.failed && r.identifier.find(':') == std::string::npos) {
    std::fprintf(stderr, "fuzz: %s failed without an identifier: %s\n", k_routines[routine], r.message.c_str());
    std::abort();
  }
  r.outputs.clear();
  if (eh::live_arrays() != live_before) {
    std::fprintf(stderr, "fuzz: %s left host arrays alive\n", k_routines[routine]);
    std::abort();
  }
  return 0;
}
