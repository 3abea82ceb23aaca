// Threads that run long library calls for Python. A runner thread outlives
// its call and waits for the next one, so a call costs no thread start, and
// the OpenMP team a routine builds on a runner is reused by the next call
// that runner serves.
#ifndef VOXBOX_PYTHON_CALL_RUNNER_H
#define VOXBOX_PYTHON_CALL_RUNNER_H

#include <functional>

namespace voxbox_python {

// Runs job on an idle runner, starting one when none is idle (calls from
// several Python threads at once each get their own). Returns false when no
// thread could be had; job has not run then. job must not throw. In a forked
// child only runners started there serve.
bool run_on_runner(const std::function<void()> &job);

}  // namespace voxbox_python

#endif
