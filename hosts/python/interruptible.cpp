#include "interruptible.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

#include "call_runner.h"
#include "thread_end.h"

namespace voxbox_python {

namespace {

constexpr std::chrono::milliseconds poll_interval(50);

// Releases the GIL for its lifetime. A daemon thread that takes the GIL back
// while the interpreter exits stays in the release (thread_end.h).
class without_gil {
 public:
  without_gil() : state_(PyEval_SaveThread()) {}
  without_gil(const without_gil &) = delete;
  without_gil &operator=(const without_gil &) = delete;
  ~without_gil() {
    staying_if_thread_ends([&] { PyEval_RestoreThread(state_); });
  }

 private:
  PyThreadState *state_;
};

// The scopes this thread is inside, innermost last.
thread_local std::vector<const stop_scope *> entered_scopes;

// What the runner and the waiting thread share.
struct shared_state {
  std::atomic<bool> cancel{false};
  const stop_scope *scope = nullptr;
  std::atomic<double> share{0.0};
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::exception_ptr error;
};

void record_progress(void *context, double share) {
  static_cast<shared_state *>(context)->share.store(share, std::memory_order_relaxed);
}

bool scope_stopped(void *context) { return static_cast<shared_state *>(context)->scope->stopped(); }

[[noreturn]] void raise_keyboard_interrupt() {
  PyErr_SetNone(PyExc_KeyboardInterrupt);
  throw py::error_already_set();
}

}  // namespace

void stop_scope::enter() { entered_scopes.push_back(this); }

void stop_scope::exit() {
  // Scopes are left in the order they were entered; a stray exit leaves the rest alone.
  if (!entered_scopes.empty() && entered_scopes.back() == this) entered_scopes.pop_back();
}

void bind_stop_scope(py::module_ &m, const char *name) {
  py::class_<stop_scope>(m, name, "Stops the long calls made inside it (with), from any thread.")
      .def(py::init<>())
      .def("__enter__", [](stop_scope &s) -> stop_scope & { s.enter(); return s; },
           py::return_value_policy::reference)
      .def("__exit__", [](stop_scope &s, const py::args &) { s.exit(); })
      .def("stop", &stop_scope::stop)
      .def_property_readonly("stopped", &stop_scope::stopped);
}

void run_interruptible(const std::function<void(const voxbox::control *)> &compute, double work,
                       const py::object &progress, unsigned threads) {
  shared_state state;
  voxbox::control control;
  control.threads = threads;
  control.cancel = &state.cancel;
  control.context = &state;
  if (!progress.is_none()) control.progress = record_progress;
  if (!entered_scopes.empty()) {
    state.scope = entered_scopes.back();
    if (state.scope->stopped()) raise_keyboard_interrupt();
    control.stop = scope_stopped;
  }

  double shown = 0.0;
  auto show = [&](double share) {
    if (progress.is_none() || share <= shown) return;
    shown = share;
    staying_if_thread_ends([&] { progress(share); });
  };

  auto body = [&] {
    try {
      compute(&control);
    } catch (...) {
      state.error = std::current_exception();
    }
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.done = true;
    state.ended.notify_one();
  };

  bool on_runner = false;
  {
    without_gil released;
    if (work >= short_call_work) on_runner = run_on_runner(body);
    if (!on_runner) body();  // short, or no thread to be had: here, not interruptible
  }
  // Waits for the call on every path, so it never outlives what it reads.
  auto wait_for_end = [&] {
    without_gil released;
    std::unique_lock<std::mutex> lock(state.mutex);
    state.ended.wait(lock, [&] { return state.done; });
  };
  while (on_runner) {
    bool done;
    {
      without_gil released;
      std::unique_lock<std::mutex> lock(state.mutex);
      done = state.ended.wait_for(lock, poll_interval, [&] { return state.done; });
    }
    if (done) break;
    try {
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      show(state.share.load(std::memory_order_relaxed));
    } catch (...) {
      state.cancel.store(true, std::memory_order_relaxed);
      wait_for_end();
      throw;
    }
  }
  // A call its scope stopped (the library asks the scope as its stop function).
  if (state.error && state.scope != nullptr && state.scope->stopped()) raise_keyboard_interrupt();
  if (state.error) std::rethrow_exception(state.error);
  show(state.share.load(std::memory_order_relaxed));
}

}  // namespace voxbox_python
