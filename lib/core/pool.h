// The library's one parallel runtime: a pool of threads, started as calls
// first need them and kept for the calls after, that every threaded routine
// shares its loops with. A loop's caller always takes part, so a loop
// completes when no thread of the pool can be had, and a loop may run inside
// another's item: the inner loop's helpers are the threads that are idle.
//
// The pool is never destroyed and its threads never end: a call of another
// thread may still be running when the process exits, and nothing may be
// taken away under it then (the modules of hosts that unload them stay
// loaded: cmake/flags.cmake). A forked child starts a pool of its own.
#ifndef VOXBOX_CORE_POOL_H
#define VOXBOX_CORE_POOL_H

#include <cstdint>
#include <type_traits>

namespace voxbox::detail {

// An item's body, called as run(context, item, worker).
using loop_body = void (*)(void *context, std::int64_t item, unsigned worker);

// Runs run(context, i, worker) for every i in [0, count), on the calling
// thread and up to threads - 1 threads of the pool. Items are handed out in
// order, one at a time, to whichever thread is free; worker numbers the
// thread among those of this loop, 0 for the caller, below threads, so that
// a loop can keep one scratch space per worker. With one thread or one item
// everything runs on the calling thread. An item that throws ends the loop:
// no item starts after it, and once the running ones have ended the
// exception of the lowest item that threw is rethrown.
void parallel_loop(std::int64_t count, unsigned threads, loop_body run, void *context);

// The same for a callable body(item, worker).
template <class Body>
void parallel_for(std::int64_t count, unsigned threads, Body &&body) {
  using callable = std::remove_reference_t<Body>;
  parallel_loop(
      count, threads,
      [](void *context, std::int64_t item, unsigned worker) { (*static_cast<callable *>(context))(item, worker); },
      const_cast<void *>(static_cast<const void *>(&body)));
}

// The threads the pool has started so far (for tests).
unsigned pool_threads();

}  // namespace voxbox::detail

#endif
