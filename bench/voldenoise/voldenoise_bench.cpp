// voldenoise on the 96x96x64 phantom with Gaussian noise (sigma 5% of the
// maximum), v = 5, f = 1, h = sigma, through the embedded host, with the
// Rician switch off (/0) and on (/1). Reports the PSNR of the noisy and the
// denoised volume and the peak memory a first call adds beyond what was
// resident before it, in volumes (the input, resident already, not counted).
// Run under taskset to compare one core with two; memcpy of the volume is
// the physical floor.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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
  static const phantom::volume v = phantom::with_gaussian_noise(clean(), sigma, 5);
  return v;
}

// Peak memory one call adds to this process, in volumes, measured in a
// child process whose heap has not served a call before (a warm heap would
// hide it).
double peak_extra_volumes(const eh::module &m, const std::vector<const mxArray *> &inputs) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    resident_memory::reset_peak();
    const long before = resident_memory::status_bytes("VmRSS:");
    eh::call_result r = m.call(1, inputs);
    double volumes = static_cast<double>(resident_memory::status_bytes("VmHWM:") - before) /
                     (sizeof(double) * noisy().values.size());
    if (r.failed) volumes = -1;
    if (write(fds[1], &volumes, sizeof volumes) != sizeof volumes) _exit(1);
    _exit(0);
  }
  double volumes = -1;
  close(fds[1]);
  if (read(fds[0], &volumes, sizeof volumes) != sizeof volumes) volumes = -1;
  close(fds[0]);
  waitpid(child, nullptr, 0);
  return volumes;
}

void bm_voldenoise(benchmark::State &state) {
  eh::module m(eh::module_path("voldenoise"));
  const eh::array_ptr vol = eh::make_double({nx, ny, nz}, noisy().values);
  const eh::array_ptr v = eh::make_scalar(5), f = eh::make_scalar(1), h = eh::make_scalar(sigma);
  const eh::array_ptr rician = eh::make_scalar(static_cast<double>(state.range(0)));
  const std::vector<const mxArray *> inputs = {vol.get(), v.get(), f.get(), h.get(), rician.get()};
  // Both switches measured before the first timed call warms the heap.
  static const std::vector<double> peaks = [&] {
    std::vector<double> p;
    for (double on : {0.0, 1.0}) {
      const eh::array_ptr s = eh::make_scalar(on);
      p.push_back(peak_extra_volumes(m, {vol.get(), v.get(), f.get(), h.get(), s.get()}));
    }
    return p;
  }();
  const double peak_volumes = peaks[state.range(0) != 0];
  std::vector<double> out;
  for (auto _ : state) {
    eh::call_result r = m.call(1, inputs);
    if (r.failed) {
      state.SkipWithError(r.message.c_str());
      return;
    }
    out = eh::values_of(r.outputs[0].get());
  }
  state.counters["psnr_noisy"] = phantom::psnr(clean().values, noisy().values);
  state.counters["psnr_denoised"] = phantom::psnr(clean().values, out);
  state.counters["peak_extra_volumes"] = peak_volumes;
}
BENCHMARK(bm_voldenoise)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void bm_memcpy_volume(benchmark::State &state) {
  std::vector<double> dst(noisy().values.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), noisy().values.data(), dst.size() * sizeof(double));
    benchmark::DoNotOptimize(dst.data());
  }
}
BENCHMARK(bm_memcpy_volume)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
