#include "interruptible.h"

#include <cxxabi.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "call_runner.h"

namespace voxbox_python {

namespace {

constexpr std::chrono::milliseconds poll_interval(50);

// Releases the GIL for its lifetime. A daemon thread that takes the GIL back
// while the interpreter exits is ended by unwinding it (pthread_exit). That
// unwinding must neither leave a destructor (std::terminate) nor free what a
// call still uses, so the thread stays here until the process is gone.
class without_gil {
 public:
  without_gil() : state_(PyEval_SaveThread()) {}
  without_gil(const without_gil &) = delete;
  without_gil &operator=(const without_gil &) = delete;
  ~without_gil() {
    try {
      PyEval_RestoreThread(state_);
    } catch (abi::__forced_unwind &) {
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
  }

 private:
  PyThreadState *state_;
};

// What the runner and the waiting thread share.
struct shared_state {
  std::atomic<bool> cancel{false};
  std::atomic<double> share{0.0};
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::exception_ptr error;
};

void record_progress(void *context, double share) {
  static_cast<shared_state *>(context)->share.store(share, std::memory_order_relaxed);
}

}  // namespace

void run_interruptible(const std::function<void(const voxbox::control *)> &compute, double work,
                       const py::object &progress) {
  shared_state state;
  voxbox::control control;
  control.cancel = &state.cancel;
  control.context = &state;
  if (!progress.is_none()) control.progress = record_progress;

  double shown = 0.0;
  auto show = [&](double share) {
    if (progress.is_none() || share <= shown) return;
    shown = share;
    progress(share);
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
  if (state.error) std::rethrow_exception(state.error);
  show(state.share.load(std::memory_order_relaxed));
}

}  // namespace voxbox_python
