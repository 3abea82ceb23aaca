#include "core/pool.h"

#include "core/code_pin.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

#if defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#define VOXBOX_HAS_FORK 1
#endif

namespace voxbox::detail {

namespace {

// One parallel_loop call: its items, and the helpers that joined it.
struct loop {
  loop_body run;
  void *context;
  std::int64_t count;
  unsigned wanted;  // helpers that may join
  std::atomic<std::int64_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex error_mutex;
  std::int64_t error_item = std::numeric_limits<std::int64_t>::max();
  std::exception_ptr error;
  // Under the pool's mutex: helpers that joined and that left; the caller
  // waits for them to match once no helper can join any more.
  unsigned joined = 0, left = 0;
  std::condition_variable ended;
};

// Takes the loop's next items until there are none or one has thrown.
void work(loop &l, unsigned worker) {
  for (std::int64_t i = l.next.fetch_add(1); i < l.count && !l.failed.load(); i = l.next.fetch_add(1)) {
    try {
      l.run(l.context, i, worker);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(l.error_mutex);
      if (i < l.error_item) {
        l.error_item = i;
        l.error = std::current_exception();
      }
      l.failed.store(true);
    }
  }
}

struct pool {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<loop *> open;  // loops that more helpers may join, oldest first
  unsigned started = 0;
};

pool *the_pool_pointer = nullptr;

void serve(pool *p) {
  std::unique_lock<std::mutex> lock(p->mutex);
  for (;;) {
    p->wake.wait(lock, [&] { return !p->open.empty(); });
    loop &l = *p->open.front();
    const unsigned worker = ++l.joined;
    if (l.joined == l.wanted) p->open.pop_front();
    lock.unlock();
    work(l, worker);
    lock.lock();
    if (++l.left == l.joined) l.ended.notify_all();
  }
}

#ifdef VOXBOX_HAS_FORK
// A forked child has none of the parent's threads: it forgets their pool,
// which a thread of the parent may have been using, and starts its own. The
// pool is held across the fork so that the child never sees it half changed.
void before_fork() { the_pool_pointer->mutex.lock(); }
void after_fork_in_parent() { the_pool_pointer->mutex.unlock(); }
void after_fork_in_child() { the_pool_pointer = new pool; }
#endif

pool &the_pool() {
  static const bool made = [] {
    the_pool_pointer = new pool;
#ifdef VOXBOX_HAS_FORK
    pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
#endif
    return true;
  }();
  (void)made;
  return *the_pool_pointer;
}

// Starts threads until the pool has `count`, as far as the system allows
// now (a later call tries again).
void grow(pool &p, unsigned count) {
  if (p.started == 0 && count > 0) pin_code();  // the threads outlive any unloading of this code
  while (p.started < count) {
    try {
      std::thread(serve, &p).detach();
      ++p.started;
    } catch (const std::exception &) {
      return;  // std::system_error, or no memory for the thread's state
    }
  }
}

}  // namespace

void parallel_loop(std::int64_t count, unsigned threads, loop_body run, void *context) {
  if (count <= 0) return;
  if (threads <= 1 || count == 1) {
    for (std::int64_t i = 0; i < count; ++i) run(context, i, 0);
    return;
  }
  loop l;
  l.run = run;
  l.context = context;
  l.count = count;
  l.wanted = static_cast<unsigned>(std::min<std::int64_t>(threads - 1, count - 1));
  pool &p = the_pool();
  {
    const std::lock_guard<std::mutex> lock(p.mutex);
    grow(p, l.wanted);
    p.open.push_back(&l);
  }
  for (unsigned k = 0; k < l.wanted; ++k) p.wake.notify_one();
  work(l, 0);
  {
    std::unique_lock<std::mutex> lock(p.mutex);
    const auto here = std::find(p.open.begin(), p.open.end(), &l);
    if (here != p.open.end()) p.open.erase(here);
    l.ended.wait(lock, [&] { return l.left == l.joined; });
  }
  if (l.error) std::rethrow_exception(l.error);
}

unsigned pool_threads() {
  pool &p = the_pool();
  const std::lock_guard<std::mutex> lock(p.mutex);
  return p.started;
}

}  // namespace voxbox::detail
