// Exponentials per second over the denoisers' weight arguments, [-40, 0]:
// the C library's std::exp, exp_cr one call at a time, and exp_cr_array
// (AVX2 lanes where the processor has them; argument 1 forces the plain loop),
// in one run so that their ratios hold.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "core/cpu.h"
#include "core/exp.h"

using namespace voxbox::detail;

namespace {

constexpr std::size_t count = 4096;  // in and out stay in the L1 and L2 caches

// On a shared machine the fastest repetition is the least disturbed one.
double fastest(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }
template <class B>
B *timed(B *b) {
  return b->Unit(benchmark::kMicrosecond)->UseRealTime()->ComputeStatistics("min", fastest);
}

const std::vector<double> &weight_arguments() {
  static const std::vector<double> x = [] {
    std::vector<double> v(count);
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> weight(-40.0, 0.0);
    for (double &e : v) e = weight(rng);
    return v;
  }();
  return x;
}

template <class F>
void run(benchmark::State &state, F &&f) {
  const std::vector<double> &x = weight_arguments();
  std::vector<double> y(count);
  for (auto _ : state) {
    f(x.data(), y.data());
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}

void bm_std_exp(benchmark::State &state) {
  run(state, [](const double *x, double *y) {
    for (std::size_t i = 0; i < count; ++i) y[i] = std::exp(x[i]);
  });
}

void bm_exp_cr(benchmark::State &state) {
  run(state, [](const double *x, double *y) {
    for (std::size_t i = 0; i < count; ++i) y[i] = voxbox::detail::exp_cr(x[i]);
  });
}

void bm_exp_cr_array(benchmark::State &state) {
  voxbox::detail::cpu::force_plain(state.range(0) == 1);
  run(state, [](const double *x, double *y) { voxbox::detail::exp_cr_array(x, y, count); });
  voxbox::detail::cpu::force_plain(false);
}

}  // namespace

BENCHMARK(bm_std_exp)->Apply([](auto *b) { timed(b); });
BENCHMARK(bm_exp_cr)->Apply([](auto *b) { timed(b); });
BENCHMARK(bm_exp_cr_array)->Arg(0)->Arg(1)->Apply([](auto *b) { timed(b); });

BENCHMARK_MAIN();
