#include "eigpair/max_eigpair.h"

#include <exception>
#include <thread>
#include <vector>

#include "eigpair/eig_power.h"
#include "eigpair/eigpair_units.h"

namespace {

units_solver solver_for(lane_path path) {
#if defined(__x86_64__)
  if (lane_path_supported(path)) {
    switch (path) {
      case lane_path::sse2: return solve_units_sse2;
      case lane_path::avx2: return solve_units_avx2;
      case lane_path::avx512: return solve_units_avx512;
      case lane_path::scalar: break;
    }
  }
#else
  (void)path;
#endif
  return solve_units_scalar;
}

}  // namespace

bool lane_path_supported(lane_path path) {
  switch (path) {
    case lane_path::scalar: return true;
#if defined(__x86_64__)
    case lane_path::sse2: return true;
    case lane_path::avx2: return __builtin_cpu_supports("avx2");
    case lane_path::avx512: return __builtin_cpu_supports("avx512f");
#else
    default: return false;
#endif
  }
  return false;
}

eigpair_plan default_eigpair_plan() {
  eigpair_plan plan{lane_path::scalar, std::thread::hardware_concurrency(), 16384};
  for (lane_path p : {lane_path::sse2, lane_path::avx2, lane_path::avx512})
    if (lane_path_supported(p)) plan.path = p;
  if (plan.threads == 0) plan.threads = 1;
  return plan;
}

void solve_eigpair_field(const eigpair_field &field, std::uint64_t cap, double tolerance,
                         const eigpair_plan &plan) {
  // Set before any worker starts; workers only read them.
  g_tole = tolerance;
  g_nite = cap;
  if (field.rows == 0 || field.cols == 0) return;

  const bool warm = !(field.sx && field.sy && field.sz);
  const eigpair_work work{field, warm, warm ? field.rows : 1};
  const std::uint64_t units = warm ? field.cols : field.rows * field.cols;
  // The lanes need at least one step; a cap of 0 is the reference's affair.
  const units_solver solve = cap == 0 ? solve_units_scalar : solver_for(plan.path);

  std::uint64_t threads = plan.min_elements_per_thread == 0
                              ? units
                              : (field.rows * field.cols) / plan.min_elements_per_thread;
  if (threads > plan.threads) threads = plan.threads;
  if (threads > units) threads = units;
  if (threads < 1) threads = 1;

  // Contiguous shares of units; which thread computes a unit never changes
  // its bits.
  auto share = [&](std::uint64_t t) { return units / threads * t + (units % threads) * t / threads; };
  std::vector<std::thread> workers;
  workers.reserve(threads - 1);
  std::uint64_t inline_from = 1;
  for (std::uint64_t t = 1; t < threads; ++t, ++inline_from) {
    try {
      workers.emplace_back(solve, std::cref(work), share(t), share(t + 1));
    } catch (const std::exception &) {
      break;  // no more threads to be had: the caller's thread does the rest
    }
  }
  solve(work, share(0), share(1));
  for (std::uint64_t t = inline_from; t < threads; ++t) solve(work, share(t), share(t + 1));
  for (std::thread &w : workers) w.join();
}

void find_max_eigpair_multi(double *vx, double *vy, double *vz, double *value, const double *a11,
                            const double *a12, const double *a13, const double *a21, const double *a22,
                            const double *a23, const double *a31, const double *a32, const double *a33,
                            const double *sx, const double *sy, const double *sz, std::uint64_t M,
                            std::uint64_t N, std::uint64_t cap, double tolerance) {
  const eigpair_field field{vx, vy, vz, value, {a11, a12, a13, a21, a22, a23, a31, a32, a33},
                            sx, sy, sz, M, N};
  solve_eigpair_field(field, cap, tolerance, default_eigpair_plan());
}

void find_max_eigpair(double *vx, double *vy, double *vz, double *value, const double *a11,
                      const double *a12, const double *a13, const double *a21, const double *a22,
                      const double *a23, const double *a31, const double *a32, const double *a33,
                      const double *sx, const double *sy, const double *sz, std::uint64_t count,
                      std::uint64_t cap, double tolerance) {
  find_max_eigpair_multi(vx, vy, vz, value, a11, a12, a13, a21, a22, a23, a31, a32, a33, sx, sy, sz,
                         count, 1, cap, tolerance);
}
