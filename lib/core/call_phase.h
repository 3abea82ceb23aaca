// One phase of a call made of several library calls: a control for the
// phase's own call that stops when the caller's would and reports its
// progress as the share [from, to] of the whole call's, so that the whole
// call's progress never goes back and reaches 1.0 once, at the end of its
// last phase (to = 1).
#ifndef VOXBOX_CORE_CALL_PHASE_H
#define VOXBOX_CORE_CALL_PHASE_H

#include "voxbox/control.h"

namespace voxbox::detail {

class call_phase {
 public:
  // caller may be null (then so is control()).
  call_phase(const control *caller, double from, double to);
  call_phase(const call_phase &) = delete;
  call_phase &operator=(const call_phase &) = delete;
  const control *get() const { return caller_ ? &phase_ : nullptr; }

 private:
  static bool stop(void *self);
  static void progress(void *self, double fraction);

  const control *caller_;
  double from_, to_;
  control phase_;
};

}  // namespace voxbox::detail

#endif
