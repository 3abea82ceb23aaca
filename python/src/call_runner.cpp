#include "call_runner.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace voxbox_python {

namespace {

struct runner {
  std::mutex mutex;
  std::condition_variable wake;
  std::function<void()> job;
};

// The idle runners. Never destroyed: runners are detached and may still be
// waiting when the interpreter exits, and nothing may run a destructor under
// them then.
struct pool {
  std::mutex mutex;
  std::vector<runner *> idle;
};

pool &the_pool() {
  static pool *p = new pool;
  return *p;
}

void serve(runner *r) {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(r->mutex);
      r->wake.wait(lock, [&] { return static_cast<bool>(r->job); });
      job = std::move(r->job);
      r->job = nullptr;
    }
    job();
    pool &p = the_pool();
    const std::lock_guard<std::mutex> lock(p.mutex);
    p.idle.push_back(r);
  }
}

}  // namespace

bool run_on_runner(const std::function<void()> &job) {
  pool &p = the_pool();
  runner *r = nullptr;
  {
    const std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.idle.empty()) {
      r = p.idle.back();
      p.idle.pop_back();
    }
  }
  if (r == nullptr) {
    r = new runner;
    r->job = job;
    try {
      std::thread(serve, r).detach();
    } catch (const std::system_error &) {
      delete r;
      return false;
    }
    return true;
  }
  {
    const std::lock_guard<std::mutex> lock(r->mutex);
    r->job = job;
  }
  r->wake.notify_one();
  return true;
}

}  // namespace voxbox_python
