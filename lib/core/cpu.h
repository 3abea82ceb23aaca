// The one place that knows the processor. Kernels with instruction-set
// variants ask here which to run; every variant gives the plain path's bits,
// so the answer changes speed only.
#ifndef VOXBOX_CORE_CPU_H
#define VOXBOX_CORE_CPU_H

namespace voxbox::detail::cpu {

// What this processor runs, as far as the library has variants for it.
bool has_sse2();
bool has_avx2();
bool has_avx512f();

// Process-wide switch for tests and comparisons: while on, every kernel takes
// its plain (baseline) path and the checks above answer false.
void force_plain(bool on);
bool plain_forced();

}  // namespace voxbox::detail::cpu

#endif
