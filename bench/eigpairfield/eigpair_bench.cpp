// The dominant eigenpair of a 1000 x 1000 field of random symmetric positive
// definite matrices (G G' + 0.1 I, G standard normal), tolerance 1e-6, cap
// 100: every lane path in both start modes, on one thread and on all, the
// module through the embedded host, a copy of the entry bytes, and the general
// 3x3 solvers of Eigen (iterative and closed form) on the same matrices.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "core/cpu.h"
#include "voxbox/eigpair.h"
#include "eigpairfield/eigpair_units.h"
#include "hosts/embedded/embedded_host.h"

#ifdef VOXBOX_BENCH_EIGEN
#include <Eigen/Eigenvalues>
#endif

using namespace voxbox::detail;

namespace {

constexpr std::uint64_t side = 1000;
constexpr std::uint64_t cap = 100;
constexpr double tolerance = 1e-6;

struct spd_field {
  std::vector<double> a[9], s[3], out[4];
  spd_field() {
    const std::size_t n = side * side;
    for (auto &v : a) v.resize(n);
    for (auto &v : s) v.assign(n, 0.57735026918962584);
    for (auto &v : out) v.resize(n);
    std::mt19937_64 rng(4);
    std::normal_distribution<double> g;
    for (std::size_t i = 0; i < n; ++i) {
      double b[9];
      for (double &x : b) x = g(rng);
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
          double sum = 0;
          for (int t = 0; t < 3; ++t) sum += b[r * 3 + t] * b[c * 3 + t];
          a[r * 3 + c][i] = sum + (r == c ? 0.1 : 0.0);
        }
    }
  }
  voxbox::eigpair_field view(bool warm) {
    voxbox::eigpair_field f{out[0].data(), out[1].data(), out[2].data(), out[3].data(), {}, nullptr, nullptr, nullptr,
                    side, side};
    for (int p = 0; p < 9; ++p) f.a[p] = a[p].data();
    if (!warm) {
      f.sx = s[0].data();
      f.sy = s[1].data();
      f.sz = s[2].data();
    }
    return f;
  }
};

spd_field &field() {
  static spd_field f;
  return f;
}

// A lane path's units solver, or null where the processor lacks it.
units_solver lane_path(int path) {
  switch (path) {
    case 0: return solve_units_scalar;
#if defined(__x86_64__)
    case 1: return voxbox::detail::cpu::has_sse2() ? solve_units_sse2 : nullptr;
    case 2: return voxbox::detail::cpu::has_avx2() ? solve_units_avx2 : nullptr;
    case 3: return voxbox::detail::cpu::has_avx512f() ? solve_units_avx512 : nullptr;
#endif
    default: return nullptr;
  }
}

// Arguments: lane path (0 scalar, 1 SSE2, 2 AVX2, 3 AVX-512), warm (0/1),
// threads. One thread runs the path's units solver alone; threads 0 is
// eigpairfield itself: the widest lanes on every thread.
void BM_field(benchmark::State &state) {
  const bool warm = state.range(1) != 0;
  const voxbox::eigpair_field f = field().view(warm);
  if (state.range(2) == 0) {
    for (auto _ : state) {
      voxbox::eigpairfield(f, cap, tolerance);
      benchmark::ClobberMemory();
    }
  } else {
    const units_solver units = lane_path(int(state.range(0)));
    if (!units) {
      state.SkipWithError("lane path not supported here");
      return;
    }
    const eigpair_work work{f, {cap, tolerance}, warm, warm ? side : 1};
    for (auto _ : state) {
      units(work, 0, warm ? side : side * side);
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_field)
    ->ArgNames({"path", "warm", "threads"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {1}})
    ->ArgsProduct({{3}, {0, 1}, {0}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The whole call from a host: checks, four new results, the kernels.
void BM_module(benchmark::State &state) {
  namespace eh = embedded_host;
  const bool warm = state.range(0) != 0;
  eh::module m(eh::module_path("eigpairfield"));
  std::vector<eh::array_ptr> in;
  for (auto &v : field().a) in.push_back(eh::make_double({side, side}, v));
  for (auto &v : field().s) in.push_back(warm ? eh::make_double({0, 0}) : eh::make_double({side, side}, v));
  in.push_back(eh::make_scalar(cap));
  in.push_back(eh::make_scalar(tolerance));
  std::vector<const mxArray *> raw;
  for (auto &a : in) raw.push_back(a.get());
  for (auto _ : state) {
    eh::call_result r = m.call(4, raw);
    if (r.failed) state.SkipWithError(r.message.c_str());
  }
  state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_module)->ArgName("warm")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The physical floor: copying the nine entry arrays once.
void BM_copy_entries(benchmark::State &state) {
  std::vector<double> dst(9 * side * side);
  for (auto _ : state) {
    for (int k = 0; k < 9; ++k)
      std::memcpy(dst.data() + k * side * side, field().a[k].data(), side * side * sizeof(double));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_copy_entries)->Unit(benchmark::kMillisecond);

#ifdef VOXBOX_BENCH_EIGEN
// One thread, every element: the eigenpair of largest magnitude written out
// like ours. Argument: 0 iterative solver, 1 closed form.
void BM_eigen3(benchmark::State &state) {
  spd_field &f = field();
  const bool direct = state.range(0) != 0;
  Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver;
  for (auto _ : state) {
    for (std::size_t i = 0; i < side * side; ++i) {
      Eigen::Matrix3d A;
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) A(r, c) = f.a[r * 3 + c][i];
      if (direct)
        solver.computeDirect(A);
      else
        solver.compute(A);
      const auto &l = solver.eigenvalues();  // ascending
      const int j = std::abs(l(0)) > std::abs(l(2)) ? 0 : 2;
      f.out[0][i] = solver.eigenvectors()(0, j);
      f.out[1][i] = solver.eigenvectors()(1, j);
      f.out[2][i] = solver.eigenvectors()(2, j);
      f.out[3][i] = std::abs(l(j));
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_eigen3)->ArgName("direct")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
