// What a caller may do with a call: how many threads it may use, and, while
// it runs, ask it to stop and watch how far it got. Every routine takes a
// control as its optional last argument; null, and every null or zero
// member, means the defaults: nobody asks or watches, and the threads are
// the CPUs this process may run on.
#ifndef VOXBOX_CONTROL_H
#define VOXBOX_CONTROL_H

#include <atomic>
#include <stdexcept>

namespace voxbox {

struct control {
  // The call stops once cancel holds true or stop(context) returns true. Both
  // are asked from time to time, from the calling thread and from the call's
  // worker threads, so stop must be cheap and safe on any thread.
  const std::atomic<bool> *cancel = nullptr;
  bool (*stop)(void *context) = nullptr;
  // The share of the work done, on the calling thread only, never
  // decreasing; 1.0 exactly once, when the call completes.
  void (*progress)(void *context, double fraction) = nullptr;
  void *context = nullptr;
  // None of them may throw.
  // The most threads the call may use, the calling thread among them; 0: as
  // many as this process has CPUs to run on (its affinity mask, and its
  // cgroup's CPU quota where one is set). No result depends on it.
  unsigned threads = 0;
};

// A call that stopped because its control asked it to. Its outputs are
// partly written and must be discarded; everything else it obtained is
// released.
class interrupted : public std::runtime_error {
 public:
  interrupted();
};

}  // namespace voxbox

#endif
