// The field driver of eigpairfield (voxbox/eigpair.h): splits a field into
// work units (eigpair_units.h), chooses their lanes through core/cpu.h and
// shares them among threads. Every lane path and every thread count gives the
// bits of the scalar path on one thread.
#ifndef VOXBOX_EIGPAIRFIELD_EIGPAIR_FIELD_H
#define VOXBOX_EIGPAIRFIELD_EIGPAIR_FIELD_H

#include <cstdint>

#include "eigpairfield/eig_power.h"
#include "voxbox/eigpair.h"

namespace voxbox::detail {

// How many threads a field may use.
struct eigpair_threads {
  unsigned most;
  std::uint64_t min_elements_per_thread;  // fewer per thread: fewer threads
};

// The threads the call under control c may use (call_threads,
// core/cpu_count.h) and a share per thread below which waking a thread costs
// more than it saves.
eigpair_threads default_eigpair_threads(const voxbox::control *c);

// Computes the field under the limits: the widest lanes the processor has
// (the scalar reference while cpu::force_plain is on, or with a cap of
// 0), on up to threads.most threads, under the control when one is given.
void solve_eigpair_field(const voxbox::eigpair_field &field, const power_limits &limits,
                         const eigpair_threads &threads, const voxbox::control *control = nullptr);

}  // namespace voxbox::detail

#endif
