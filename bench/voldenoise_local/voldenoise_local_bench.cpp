// voldenoise_local on the 96x96x64 phantom with Rician noise (magnitude of
// complex Gaussian noise, sigma 5% of the maximum), v = 5, f = 1, through the
// embedded host, next to voldenoise (h = sigma, switch on) on the same volume.
// Reports the PSNR of the noisy and the denoised volume, the mean of the
// background (true value 0) and the peak memory the call adds beyond what was
// resident before it, in volumes (the input is resident already). Run under
// taskset to compare one core with two, each benchmark in a process of its own
// for the memory figure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/denoise_common/phantom.h"
#include "bench/denoise_common/resident_memory.h"
#include "hosts/embedded/embedded_host.h"

namespace eh = embedded_host;

namespace {

constexpr int32_t nx = 96, ny = 96, nz = 64;
constexpr double sigma = 5.0;  // 5% of the phantom's maximum, 100

const phantom::volume &clean() {
  static const phantom::volume v = phantom::ellipsoids(nx, ny, nz);
  return v;
}

const phantom::volume &noisy() {
  static const phantom::volume v = phantom::with_rician_noise(clean(), sigma, 5);
  return v;
}

double background_mean(const std::vector<double> &v) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t p = 0; p < v.size(); ++p)
    if (clean().values[p] == 0) {
      sum += v[p];
      ++n;
    }
  return n ? sum / n : 0;
}

// Calls the routine with the volume followed by the given scalars.
void run(benchmark::State &state, const char *routine, std::vector<double> scalars) {
  eh::module m(eh::module_path(routine));
  const eh::array_ptr vol = eh::make_double({nx, ny, nz}, noisy().values);
  std::vector<eh::array_ptr> held;
  std::vector<const mxArray *> inputs{vol.get()};
  for (double s : scalars) {
    held.push_back(eh::make_scalar(s));
    inputs.push_back(held.back().get());
  }
  std::vector<double> out;
  double peak_volumes = 0;
  for (auto _ : state) {
    resident_memory::reset_peak();
    const long before = resident_memory::status_bytes("VmRSS:");
    eh::call_result r = m.call(1, inputs);
    // Later calls may reuse heap kept from earlier ones, so the first call
    // shows the most.
    peak_volumes = std::max(peak_volumes, static_cast<double>(resident_memory::status_bytes("VmHWM:") - before) /
                                              (sizeof(double) * noisy().values.size()));
    if (r.failed) {
      state.SkipWithError(r.message.c_str());
      return;
    }
    out = eh::values_of(r.outputs[0].get());
  }
  state.counters["psnr_noisy"] = phantom::psnr(clean().values, noisy().values);
  state.counters["psnr_denoised"] = phantom::psnr(clean().values, out);
  state.counters["background_noisy"] = background_mean(noisy().values);
  state.counters["background_denoised"] = background_mean(out);
  state.counters["peak_extra_volumes"] = peak_volumes;
}

void bm_voldenoise_local(benchmark::State &state) {
  run(state, "voldenoise_local", {5, 1, static_cast<double>(state.range(0))});
}
BENCHMARK(bm_voldenoise_local)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void bm_voldenoise_same_volume(benchmark::State &state) {
  run(state, "voldenoise", {5, 1, sigma, 1});
}
BENCHMARK(bm_voldenoise_same_volume)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
