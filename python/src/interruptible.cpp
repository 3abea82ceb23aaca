#include "interruptible.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace voxbox_python {

namespace {

constexpr std::chrono::milliseconds poll_interval(50);

// What the call's thread and the waiting thread share.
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

void run_interruptible(const std::function<void(const voxbox::control *)> &compute,
                       const py::object &progress) {
  shared_state state;
  voxbox::control control;
  control.cancel = &state.cancel;
  control.context = &state;
  if (!progress.is_none()) control.progress = record_progress;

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

  std::thread worker;
  {
    py::gil_scoped_release released;
    try {
      worker = std::thread(body);
    } catch (const std::system_error &) {
      body();  // no thread to be had: the call runs here, not interruptible
    }
  }
  // Joins on every path, so the call never outlives what it reads.
  struct joiner {
    std::thread &t;
    ~joiner() {
      if (t.joinable()) {
        py::gil_scoped_release released;
        t.join();
      }
    }
  } join_worker{worker};

  double shown = 0.0;
  auto show = [&](double share) {
    if (progress.is_none() || share <= shown) return;
    shown = share;
    progress(share);
  };
  for (;;) {
    bool done;
    {
      py::gil_scoped_release released;
      std::unique_lock<std::mutex> lock(state.mutex);
      done = state.ended.wait_for(lock, poll_interval, [&] { return state.done; });
    }
    if (done) break;
    try {
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      show(state.share.load(std::memory_order_relaxed));
    } catch (...) {
      state.cancel.store(true, std::memory_order_relaxed);
      throw;  // the joiner waits for the call to stop
    }
  }
  if (worker.joinable()) {
    py::gil_scoped_release released;
    worker.join();
  }
  if (state.error) std::rethrow_exception(state.error);
  show(state.share.load(std::memory_order_relaxed));
}

}  // namespace voxbox_python
