#include "eigpairfield/eigpair_field.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

#include "core/call_control.h"
#include "core/cpu.h"
#include "eigpairfield/eigpair_units.h"

namespace voxbox::detail {

namespace {

units_solver widest_solver() {
#if defined(__x86_64__)
  if (cpu::has_avx512f()) return solve_units_avx512;
  if (cpu::has_avx2()) return solve_units_avx2;
  if (cpu::has_sse2()) return solve_units_sse2;
#endif
  return solve_units_scalar;
}

// Elements a thread computes between two checks of the control, about, and
// the fewest units: lanes left idle at the end of a batch, for up to a unit
// each, then cost nothing measurable (a unit is a whole column in warm start).
constexpr std::uint64_t batch_elements = std::uint64_t(1) << 18;
constexpr std::uint64_t batch_units = 1024;

// Units [first, last) in batches, until the control asks to stop. Units are
// independent, so the batches give the bits of one run over them all.
void solve_share(units_solver solve, const eigpair_work &work, std::uint64_t first, std::uint64_t last,
                 call_control &control) {
  const std::uint64_t batch = std::max(batch_units, batch_elements / work.unit_length);
  for (std::uint64_t u = first; u < last && !control.stop_requested();) {
    const std::uint64_t end = last - u > batch ? u + batch : last;
    solve(work, u, end);
    control.advance(end - u);
    u = end;
  }
}

}  // namespace

eigpair_threads default_eigpair_threads() {
  const unsigned count = std::thread::hardware_concurrency();
  return {count == 0 ? 1 : count, 16384};
}

void solve_eigpair_field(const voxbox::eigpair_field &field, const power_limits &limits,
                         const eigpair_threads &plan, const voxbox::control *c) {
  call_control control(c);
  if (field.rows == 0 || field.cols == 0) return control.finish();

  const bool warm = !(field.sx && field.sy && field.sz);
  power_limits stoppable = limits;
  stoppable.control = &control;
  const eigpair_work work{field, stoppable, warm, warm ? field.rows : 1};
  const std::uint64_t units = warm ? field.cols : field.rows * field.cols;
  // The lanes need at least one step; a cap of 0 is the reference's affair.
  const units_solver solve = limits.cap == 0 ? solve_units_scalar : widest_solver();

  std::uint64_t threads = plan.min_elements_per_thread == 0
                              ? units
                              : (field.rows * field.cols) / plan.min_elements_per_thread;
  if (threads > plan.most) threads = plan.most;
  if (threads > units) threads = units;
  if (threads < 1) threads = 1;

  // Contiguous shares of units; which thread computes a unit never changes
  // its bits.
  auto share = [&](std::uint64_t t) { return units / threads * t + (units % threads) * t / threads; };
  control.set_work(units);
  // Shares 1 .. threads - 1, on threads of their own or, failing that, here.
  worker_watch watch(static_cast<int>(threads - 1));
  std::vector<std::thread> workers;
  workers.reserve(threads - 1);
  auto worker = [&](std::uint64_t t) {
    solve_share(solve, work, share(t), share(t + 1), control);
    watch.done();
  };
  std::uint64_t inline_from = 1;
  for (std::uint64_t t = 1; t < threads; ++t, ++inline_from) {
    try {
      workers.emplace_back(worker, t);
    } catch (const std::exception &) {
      break;  // no more threads to be had: the caller's thread does the rest
    }
  }
  solve_share(solve, work, share(0), share(1), control);
  for (std::uint64_t t = inline_from; t < threads; ++t) worker(t);
  watch.wait(control);
  for (std::thread &w : workers) w.join();
  control.finish();
}

}  // namespace voxbox::detail

void voxbox::eigpairfield(const eigpair_field &field, std::uint64_t cap, double tolerance,
                          const control *c) {
  detail::solve_eigpair_field(field, {cap, tolerance}, detail::default_eigpair_threads(), c);
}
