// How many threads a call uses: the count its caller gives, or else the CPUs
// this process may run on, which are fewer than the machine's under an
// affinity mask (taskset, a batch scheduler's allocation) or a cgroup CPU
// quota (a container limited to some CPUs).
#ifndef VOXBOX_CORE_CPU_COUNT_H
#define VOXBOX_CORE_CPU_COUNT_H

#include "voxbox/control.h"

namespace voxbox::detail {

// The most threads any call uses; a larger count asks for this many.
constexpr unsigned most_threads = 1024;

// The CPUs this process may run on now, at least 1: its affinity mask
// (Linux, Windows), at most its cgroup's CPU quota rounded up (Linux, read
// once per process), else the machine's processors.
unsigned allowed_cpus();

// The threads a call under control c uses: c->threads, or allowed_cpus()
// when c is null or gives 0; never more than most_threads.
unsigned call_threads(const voxbox::control *c);

}  // namespace voxbox::detail

#endif
