#include "eigpairfield/eigpair_field.h"

#include <algorithm>

#include "core/call_control.h"
#include "core/cpu_count.h"
#include "core/cpu.h"
#include "core/pool.h"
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

// Elements of a batch (what a thread computes between two checks of the
// control), about, and its fewest units: lanes left idle at the end of a
// batch, for up to a unit each, then cost nothing measurable (a unit is a
// whole column in warm start). Smaller batches only where there would be
// fewer than threads.
constexpr std::uint64_t batch_elements = std::uint64_t(1) << 18;
constexpr std::uint64_t batch_units = 1024;

}  // namespace

eigpair_threads default_eigpair_threads(const voxbox::control *c) { return {call_threads(c), 16384}; }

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

  // Batches of units, handed out in order to the threads; units are
  // independent, so which thread computes a batch never changes its bits.
  const std::uint64_t batch =
      std::min(std::max(batch_units, batch_elements / work.unit_length), (units + threads - 1) / threads);
  const std::uint64_t batches = (units + batch - 1) / batch;
  control.set_work(units);
  parallel_for(static_cast<std::int64_t>(batches), static_cast<unsigned>(threads), [&](std::int64_t b, unsigned) {
    if (control.stop_requested()) return;
    const std::uint64_t first = static_cast<std::uint64_t>(b) * batch, end = std::min(units, first + batch);
    solve(work, first, end);
    control.advance(end - first);
  });
  control.finish();
}

}  // namespace voxbox::detail

void voxbox::eigpairfield(const eigpair_field &field, std::uint64_t cap, double tolerance,
                          const control *c) {
  detail::solve_eigpair_field(field, {cap, tolerance}, detail::default_eigpair_threads(c), c);
}
