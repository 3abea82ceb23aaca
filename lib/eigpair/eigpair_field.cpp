/*
 * Splits a field into independent units, one element each with explicit start vectors or a whole
 * column in warm start, and solves contiguous shares of them in parallel. The calling thread works
 * through the first share itself, then any share that got no thread. All threads read one work
 * record on the caller's stack, so they are joined before it goes away.
 */
#include "eigpair/eigpair_field.h"

#include <exception>
#include <thread>
#include <vector>

#include "core/cpu.h"
#include "eigpair/eigpair_units.h"

namespace {

units_solver widest_solver() {
#if defined(__x86_64__)
  if (voxbox::cpu::has_avx512f()) return solve_units_avx512;
  if (voxbox::cpu::has_avx2()) return solve_units_avx2;
  if (voxbox::cpu::has_sse2()) return solve_units_sse2;
#endif
  return solve_units_scalar;
}

}  // namespace

eigpair_threads default_eigpair_threads() {
  // The count may be 0 when it cannot be determined.
  const unsigned count = std::thread::hardware_concurrency();
  return {count == 0 ? 1 : count, 16384};
}

void solve_eigpair_field(const voxbox::eigpair_field &field, const power_limits &limits,
                         const eigpair_threads &plan) {
  if (field.rows == 0 || field.cols == 0) return;

  // One null start array is enough to select warm start.
  const bool warm = !(field.sx && field.sy && field.sz);
  const eigpair_work work{field, limits, warm, warm ? field.rows : 1};
  const std::uint64_t units = warm ? field.cols : field.rows * field.cols;
  // The lanes need at least one step; a cap of 0 is the reference's affair.
  const units_solver solve = limits.cap == 0 ? solve_units_scalar : widest_solver();

  // A chained column cannot be split: 100000 rows by 3 columns give 300000 / 16384 = 18 threads,
  // cut to 3.
  std::uint64_t threads = plan.min_elements_per_thread == 0
                              ? units
                              : (field.rows * field.cols) / plan.min_elements_per_thread;
  if (threads > plan.most) threads = plan.most;
  if (threads > units) threads = units;
  if (threads < 1) threads = 1;

  // Contiguous shares of units; which thread computes a unit never changes
  // its bits.
  auto share = [&](std::uint64_t t) { return units / threads * t + (units % threads) * t / threads; };
  std::vector<std::thread> workers;
  workers.reserve(threads - 1);
  std::uint64_t inline_from = 1;
  // With 10 units and 4 threads the bounds are 0, 2, 5, 7, 10. After a failed start inline_from
  // stays at that share.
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

void voxbox::eigpairfield(const eigpair_field &field, std::uint64_t cap, double tolerance) {
  solve_eigpair_field(field, {cap, tolerance}, default_eigpair_threads());
}
