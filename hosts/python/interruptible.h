// Running a library call so that Python stays in charge. A short call runs on
// the calling thread without the GIL. A long one runs on a runner thread
// (call_runner.h) while the calling thread waits, asking Python every 50 ms
// whether a signal came (Ctrl-C raises KeyboardInterrupt within that time:
// the call is told to stop, waited for, and the exception goes on) and
// passing the call's progress to a Python callable.
#ifndef VOXBOX_PYTHON_INTERRUPTIBLE_H
#define VOXBOX_PYTHON_INTERRUPTIBLE_H

#include <pybind11/pybind11.h>

#include <atomic>
#include <functional>

#include "voxbox/control.h"

namespace voxbox_python {

namespace py = pybind11;

// Below this many elementary steps (about a millisecond of work) a call runs
// on the calling thread: it ends before a Ctrl-C could be noticed anyway.
constexpr double short_call_work = 1 << 18;

// compute(control) runs the library call, whose work is about work
// elementary steps, with control.threads = threads (the most threads it may
// use; 0 leaves the count to the library); progress is None or a callable
// taking the share done
// (0 < share <= 1), called on the calling thread with the GIL, never
// decreasing, 1.0 once when the call completes. An exception of compute is
// rethrown here; one of progress stops the call and goes on. A call made
// inside a stop_scope that is stopped raises KeyboardInterrupt.
void run_interruptible(const std::function<void(const voxbox::control *)> &compute, double work,
                       const py::object &progress, unsigned threads);

// Ctrl-C for calls on other threads than Python's main one, which never see
// a signal: the calls a thread makes while inside a scope (a with block;
// several threads may be inside one scope) stop once stop() is called from
// any thread, within the library's own check interval, and raise
// KeyboardInterrupt. Calls started in a stopped scope raise at once.
class stop_scope {
 public:
  void enter();
  void exit();
  void stop() { stopped_.store(true, std::memory_order_relaxed); }
  bool stopped() const { return stopped_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> stopped_{false};
};

// Adds the class to the module as `name`.
void bind_stop_scope(py::module_ &m, const char *name);

}  // namespace voxbox_python

#endif
