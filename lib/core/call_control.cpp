/*
 * Turns a caller's control into stop checks and progress during one call: finished units add up in
 * one atomic count, only the thread that constructed the object reports them, and a stop request,
 * once seen, holds from then on.
 */
#include "core/call_control.h"

#include <algorithm>

#include "core/cpu_count.h"

namespace voxbox {

namespace {

// Progress moves on in steps of at least this share, so that a host's hook
// runs a bounded number of times per call.
constexpr double report_step = 1.0 / 1024;

}  // namespace

interrupted::interrupted() : std::runtime_error("Interrupted.") {}

namespace detail {

call_control::call_control(const control *c) : c_(c), caller_(std::this_thread::get_id()) {}

void call_control::set_work(std::uint64_t total, std::uint64_t check_every) {
  total_ = total;
  // A zero interval is raised to 1.
  check_every_ = std::max<std::uint64_t>(check_every, 1);
}

bool call_control::stop_requested() {
  // Once set, the flag answers without asking the caller's hook again.
  if (stopped_.load(std::memory_order_relaxed)) return true;
  if (c_ == nullptr) return false;
  const bool stop = (c_->cancel != nullptr && c_->cancel->load(std::memory_order_relaxed)) ||
                    (c_->stop != nullptr && c_->stop(c_->context));
  if (stop) stopped_.store(true, std::memory_order_relaxed);
  return stop;
}

void call_control::advance(std::uint64_t units) {
  done_.fetch_add(units, std::memory_order_relaxed);
  if (reports_progress() && std::this_thread::get_id() == caller_) report();
}

unsigned call_control::threads() const { return call_threads(c_); }

void call_control::check() {
  if (stop_requested()) throw interrupted();
}

void call_control::report() {
  if (!reports_progress() || total_ == 0) return;
  // Units beyond the total are cut to it, giving 1.0, which the test below holds back.
  const std::uint64_t done = std::min(done_.load(std::memory_order_relaxed), total_);
  const double fraction = static_cast<double>(done) / static_cast<double>(total_);
  // 1.0 is finish()'s alone.
  if (fraction < 1.0 && fraction >= reported_ + report_step) {
    reported_ = fraction;
    c_->progress(c_->context, fraction);
  }
}

void call_control::finish() {
  // Throws if a stop was requested, so a stopped call never reports 1.0.
  flush();
  if (reports_progress()) c_->progress(c_->context, 1.0);
}

void call_control::flush() {
  const std::uint64_t units = pending_;
  // Cleared before check() can throw, so no unit is counted twice.
  pending_ = 0;
  advance(units);
  check();
}

}  // namespace detail

}  // namespace voxbox
