// How many threads an OpenMP parallel region of the library may ask for.
// The OpenMP runtime ends the process when it cannot start a thread (under
// an address-space limit, say), while a routine can always run on the
// calling thread alone. So before a thread's first region, the threads it
// would need are started and joined once as a trial; when they cannot be
// had, the region runs on the calling thread. The runtime keeps a thread's
// team for its later regions, so the trial is made once per thread.
//
// After fork() the child's only thread still holds the team it had in the
// parent, whose threads the child lacks: GNU's runtime would wait for them for
// ever. So the thread that forked runs its regions alone from then on; every
// thread the child starts builds its own team as usual.
#ifndef VOXBOX_CORE_TEAM_SIZE_H
#define VOXBOX_CORE_TEAM_SIZE_H

namespace voxbox::detail {

// The thread count for a parallel region with work units of work, for a call
// that may use `threads` threads (call_threads, core/cpu_count.h): 1 when
// there is at most one unit, when the trial failed, or without OpenMP.
int team_size(long long units, unsigned threads);

}  // namespace voxbox::detail

#endif
