// Running a library call so that Python stays in charge: the call runs on a
// thread of its own without the GIL while the calling thread waits, asking
// Python every 50 ms whether a signal came (Ctrl-C raises KeyboardInterrupt
// within that time: the call is told to stop, joined, and the exception goes
// on) and passing the call's progress to a Python callable.
#ifndef VOXBOX_PYTHON_INTERRUPTIBLE_H
#define VOXBOX_PYTHON_INTERRUPTIBLE_H

#include <pybind11/pybind11.h>

#include <functional>

#include "voxbox/control.h"

namespace voxbox_python {

namespace py = pybind11;

// compute(control) runs the library call; progress is None or a callable
// taking the share done (0 < share <= 1), called on the calling thread with
// the GIL, never decreasing, 1.0 once when the call completes. An exception
// of compute is rethrown here; one of progress stops the call and goes on.
void run_interruptible(const std::function<void(const voxbox::control *)> &compute,
                       const py::object &progress);

}  // namespace voxbox_python

#endif
