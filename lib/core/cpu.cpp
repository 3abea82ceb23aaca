#include "core/cpu.h"

#include <atomic>

#include "core/portability.h"

namespace voxbox::detail::cpu {

namespace {
std::atomic<bool> forced{false};
}

void force_plain(bool on) { forced.store(on, std::memory_order_relaxed); }
bool plain_forced() { return forced.load(std::memory_order_relaxed); }

// GCC's and clang's view of the processor; elsewhere (and on other
// processors) only the plain paths exist, so every answer is no.
#if VOXBOX_GNU_EXTENSIONS && (defined(__x86_64__) || defined(__i386__))
bool has_sse2() { return !plain_forced() && __builtin_cpu_supports("sse2"); }
bool has_avx2() { return !plain_forced() && __builtin_cpu_supports("avx2"); }
bool has_avx512f() { return !plain_forced() && __builtin_cpu_supports("avx512f"); }
#else
bool has_sse2() { return false; }
bool has_avx2() { return false; }
bool has_avx512f() { return false; }
#endif

}  // namespace voxbox::detail::cpu
