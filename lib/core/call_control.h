// One call's side of its control record (voxbox/control.h): whether to stop,
// and how much of the work is done. The calling thread owns it; worker
// threads only ask whether to stop and count the work they did, and never
// throw: the calling thread throws voxbox::interrupted once they are joined.
#ifndef VOXBOX_CORE_CALL_CONTROL_H
#define VOXBOX_CORE_CALL_CONTROL_H

#include <atomic>
#include <cstdint>
#include <thread>

#include "voxbox/control.h"

namespace voxbox::detail {

class call_control {
 public:
  explicit call_control(const control *c);
  call_control(const call_control &) = delete;
  call_control &operator=(const call_control &) = delete;

  // The call's work, in units of its own choosing, set on the calling thread
  // before any is done. step() checks once per check_every units.
  void set_work(std::uint64_t total, std::uint64_t check_every = 1);

  // Any thread. Once true, true for the rest of the call.
  bool stop_requested();
  // Any thread: units of work done; on the calling thread, reports progress.
  void advance(std::uint64_t units);

  // The calling thread only.
  // A loop's units of work, however small: counted, and checked in batches.
  void step(std::uint64_t units) {
    pending_ += units;
    if (pending_ >= check_every_) flush();
  }
  void check();   // throws interrupted when the call is to stop
  void report();  // the progress so far, once it moved on by a step worth showing
  void finish();  // counts the last steps, check(), then progress 1.0
  bool reports_progress() const { return c_ != nullptr && c_->progress != nullptr; }
  // The threads the call may use (call_threads, core/cpu_count.h).
  unsigned threads() const;

 private:
  void flush();

  const control *c_;
  std::thread::id caller_;
  std::uint64_t total_ = 0, check_every_ = 1, pending_ = 0;
  std::atomic<std::uint64_t> done_{0};
  std::atomic<bool> stopped_{false};
  double reported_ = 0;
};

}  // namespace voxbox::detail

#endif
