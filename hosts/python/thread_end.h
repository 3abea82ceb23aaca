// A thread that CPython ends while the interpreter exits. Before 3.14 a
// daemon thread that takes the GIL back then is ended by pthread_exit, which
// glibc carries out by unwinding the thread through its cleanups and its
// catch (...) handlers. No such handler may end: glibc aborts the process
// ("exception not rethrown"). Nor may it rethrow: under libc++ the rethrow
// is a plain throw, which the next catch (...) ends (pybind11's call of a
// bound function, which rethrows the unwinding only under libstdc++), and
// under either runtime the frames it leaves may still be in use by the
// call's runner thread. So the thread stays where it was caught until the
// process is gone, as CPython 3.14 keeps such threads itself.
#ifndef VOXBOX_PYTHON_THREAD_END_H
#define VOXBOX_PYTHON_THREAD_END_H

#include <chrono>
#include <exception>
#include <thread>

namespace voxbox_python {

// Called first in a catch (...): returns unless the exception being handled
// is glibc's unwinding of the thread, which std::current_exception() cannot
// hold (the one foreign exception this module meets); then never returns.
inline void stay_if_thread_ends() {
#ifdef __GLIBC__
  if (!std::current_exception())
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
#endif
}

// run(), which may take the GIL back (Python code, or a C function that lets
// the GIL go), with its exceptions; a thread ended there stays in it.
template <class Run>
decltype(auto) staying_if_thread_ends(Run &&run) {
  try {
    return run();
  } catch (...) {
    stay_if_thread_ends();
    throw;
  }
}

}  // namespace voxbox_python

#endif
