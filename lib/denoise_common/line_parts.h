// The denoisers' work outside the slabs (statistics maps, merge, estimate,
// noise and bias maps) shared among threads. A volume's lines (its x rows,
// line l being row l % ny of slice l / ny) are cut into parts of a few
// thousand voxels; each part writes only its own voxels, with the operations
// one thread would use, so the bits never depend on the threads. Threads take
// the next part whenever they finish one (core/pool.h): a thread that the
// machine deschedules holds up one small part, not a fixed share of the work.
#ifndef VOXBOX_DENOISE_COMMON_LINE_PARTS_H
#define VOXBOX_DENOISE_COMMON_LINE_PARTS_H

#include <algorithm>
#include <cstdint>

#include "core/call_control.h"
#include "core/pool.h"
#include "denoise_common/work_threads.h"

namespace voxbox::detail {

// Lines first .. end - 1; part `index` of `count`, numbered in line order.
struct line_part {
  int64_t first, end;
  int64_t index, count;
};

// Voxels per part, about: enough to dwarf taking a part, few enough for
// every thread to get many.
constexpr int64_t voxels_per_part = 16384;

// Lines per part for lines of `length` voxels.
inline int64_t lines_per_part(int64_t length) {
  return std::max<int64_t>(1, voxels_per_part / std::max<int64_t>(1, length));
}

// How many parts run_line_parts cuts `lines` lines of `length` voxels into.
inline int64_t line_part_count(int64_t lines, int64_t length) {
  const int64_t per_part = lines_per_part(length);
  return (lines + per_part - 1) / per_part;
}

// Calls part(p) once for every part of lines 0 .. lines - 1 on `threads`
// threads (work_threads), the calling thread among them. part must not
// throw. Once the call's control (when not null) asks to stop, no part starts
// any more: the caller then finds its output partly written, asks the
// control, and discards it.
template <class Part>
void run_line_parts(int64_t lines, int64_t length, unsigned threads, const Part &part,
                    call_control *control = nullptr) {
  const int64_t per_part = lines_per_part(length), count = line_part_count(lines, length);
  parallel_for(count, work_threads(threads), [&](int64_t i, unsigned) {
    if (control != nullptr && control->stop_requested()) return;
    part(line_part{i * per_part, std::min(lines, (i + 1) * per_part), i, count});
  });
}

}  // namespace voxbox::detail

#endif
