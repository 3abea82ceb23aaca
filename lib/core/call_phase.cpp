/*
 * Stands between a caller's control and one library call: the phase's callbacks receive this
 * object as their context, then call the caller's own with the caller's context.
 */
#include "core/call_phase.h"

namespace voxbox::detail {

call_phase::call_phase(const control *caller, double from, double to)
    : caller_(caller), from_(from), to_(to) {
  if (!caller) return;
  phase_.cancel = caller->cancel;
  phase_.stop = caller->stop ? &call_phase::stop : nullptr;
  phase_.progress = caller->progress ? &call_phase::progress : nullptr;
  phase_.context = this;
  phase_.threads = caller->threads;
}

bool call_phase::stop(void *self) {
  const control &c = *static_cast<call_phase *>(self)->caller_;
  return c.stop(c.context);
}

void call_phase::progress(void *self, double fraction) {
  const call_phase &p = *static_cast<call_phase *>(self);
  // With from 0.5 and to 1, a fraction of 0.5 reports 0.75; from 1.0 on it is to_ itself, free of
  // rounding.
  const double share = fraction >= 1.0 ? p.to_ : p.from_ + (p.to_ - p.from_) * fraction;
  // 1.0 is the end of the last phase alone.
  if (fraction < 1.0 && share >= 1.0) return;
  p.caller_->progress(p.caller_->context, share);
}

}  // namespace voxbox::detail
