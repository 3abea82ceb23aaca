#include "call_runner.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#define VOXBOX_HAS_FORK 1
#endif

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

pool &the_pool();

#ifdef VOXBOX_HAS_FORK
// A forked child has none of the parent's runners (multiprocessing's default
// on Linux): it forgets them, and its calls start runners of its own. The
// list is held across the fork so that the child never sees it half changed.
// The forgotten runners are left as they are: a thread of the parent may have
// been inside one of them.
void before_fork() { the_pool().mutex.lock(); }
void after_fork_in_parent() { the_pool().mutex.unlock(); }
void after_fork_in_child() {
  pool &p = the_pool();
  p.idle.clear();
  p.mutex.unlock();
}
#endif

pool &the_pool() {
  static pool *p = [] {
#ifdef VOXBOX_HAS_FORK
    pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
#endif
    return new pool;
  }();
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
