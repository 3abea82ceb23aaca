// Slab orchestration shared by the two denoisers: cut the volume into S slabs
// of slices, run them on the machine's cores, join them all.
#ifndef VOXBOX_DENOISE_COMMON_SLAB_WORKERS_H
#define VOXBOX_DENOISE_COMMON_SLAB_WORKERS_H

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <numeric>
#include <thread>
#include <vector>

#include "core/call_control.h"
#include "denoise_common/slab_accumulators.h"
#include "denoise_common/slab_mode.h"
#include "denoise_common/slab_task.h"

namespace voxbox::detail {

// How a denoiser call runs: its slabs on threads or one after another (the
// same bits; tests compare the two), and the caller's control (null: nobody
// watches the call).
struct denoise_run {
  slab_mode mode = slab_mode::threads;
  const voxbox::control *control = nullptr;
};

// The work of a slab, about: the search of a centre slice z reaches the
// slices max(0, z - v) .. min(nz - 1, z + v), fewer near the volume's ends.
inline double expected_slab_work(const slab_task &t) {
  double work = 0;
  for (int32_t z = t.first_slice; z < t.end_slice; z += 2)
    work += std::min(t.nz - 1, z + t.v) - std::max(0, z - t.v) + 1;
  return work;
}

// Task is a slab_task, or a record that extends it; `shared` holds every
// field that is the same for all slabs. For slab i the orchestration copies
// it, sets first_slice/end_slice from the slab's centre slices in `acc`
// (prepared for the same S slabs, nz and f; see slab_accumulators.h), points
// estimate_sum/cover_count at that slab's window and control at
// shared.control (one of its own when that is null), then starts
// worker(&task_i), which finds the window zeroed.
// The worker must not call the host. It may throw (e.g. std::bad_alloc for
// its block buffer): the exception is caught on its thread and, after every
// thread has been joined, the first one in slab order is rethrown on the
// calling thread. The slabs go to as many threads as the machine has cores,
// the largest expected work first, so that no thread is left alone with a
// large slab at the end; which thread filters a slab changes no bit, since
// each writes its own window. When no thread can be started, the slabs run
// on the calling thread. Returns when every slab is done or stopped, the
// calling thread reporting the control's progress (rows of block centres)
// meanwhile; the caller then asks the control whether the call stopped.
template <class Task>
void run_slab_workers(int32_t slabs, const Task &shared, slab_accumulators &acc,
                      void (*worker)(const Task *), slab_mode mode = slab_mode::threads) {
  std::vector<Task> tasks(static_cast<std::size_t>(slabs), shared);
  std::vector<std::exception_ptr> errors(static_cast<std::size_t>(slabs));
  // Workers always get a control: a task made without one gets one nobody watches.
  call_control unwatched(nullptr);
  call_control &control = shared.control ? *shared.control : unwatched;
  // Rows of block centres: the unit of progress.
  const int32_t y_end = std::min(shared.y_end, shared.ny);
  const std::uint64_t rows_per_slice = y_end > shared.y_first ? std::uint64_t(y_end - shared.y_first + 1) / 2 : 0;
  std::uint64_t centre_rows = 0;
  for (int32_t i = 0; i < slabs; ++i) {
    const slab_window b = acc.centres[i];
    Task &t = tasks[i];
    t.first_slice = b.first;
    t.end_slice = b.first + b.count;
    t.estimate_sum = acc.slab_sum(i);
    t.cover_count = acc.slab_cover(i);
    t.control = &control;
    centre_rows += std::uint64_t((b.count + 1) / 2) * rows_per_slice;
  }
  control.set_work(centre_rows);
  worker_watch watch(slabs);
  auto run_one = [&](int32_t i) {
    try {
      std::fill(acc.slab_sum(i), acc.slab_sum(i) + acc.window_size(i), 0.0);
      std::fill(acc.slab_cover(i), acc.slab_cover(i) + acc.window_size(i), 0.0);
      worker(&tasks[i]);
    } catch (...) {
      errors[i] = std::current_exception();
    }
    watch.done();
  };
  std::vector<int32_t> order(static_cast<std::size_t>(slabs));
  std::iota(order.begin(), order.end(), 0);
  std::vector<double> work(order.size());
  for (int32_t i = 0; i < slabs; ++i) work[i] = expected_slab_work(tasks[i]);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return work[a] > work[b]; });
  std::atomic<int32_t> next{0};
  auto serve = [&] {
    for (int32_t k = next.fetch_add(1); k < slabs; k = next.fetch_add(1)) run_one(order[k]);
  };
  {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int32_t count = mode == slab_mode::threads ? std::min<int32_t>(slabs, static_cast<int32_t>(cores)) : 0;
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(count));
    // Joins on every path, so no thread outlives the records it reads.
    struct joiner {
      std::vector<std::thread> &threads;
      ~joiner() {
        for (std::thread &t : threads)
          if (t.joinable()) t.join();
      }
    } join_all{threads};
    for (int32_t t = 0; t < count; ++t) {
      try {
        threads.emplace_back(serve);
      } catch (...) {
        break;  // no more threads to be had (std::system_error, or no memory for their state)
      }
    }
    // Without a thread, the slabs run here; with some, the others serve them.
    if (threads.empty()) serve();
    watch.wait(control);
  }
  for (const std::exception_ptr &e : errors)
    if (e) std::rethrow_exception(e);
}

// The filtering of the given slabs of centre slices (slab_list(S, nz) for a
// whole volume): their accumulators laid out in acc (which may throw
// std::bad_alloc), every slab's worker run. acc then holds what
// merge_slab_accumulators turns into the volume's sums.
template <class Task>
void run_slabs(const Task &shared, const std::vector<slab_window> &centre_slabs,
               slab_accumulators &acc, void (*worker)(const Task *),
               slab_mode mode = slab_mode::threads) {
  prepare_slab_accumulators(acc, shared.nx, shared.ny, shared.nz, shared.f, centre_slabs);
  run_slab_workers(acc.slabs, shared, acc, worker, mode);
}

}  // namespace voxbox::detail

#endif
