// Slab orchestration shared by the two denoisers: cut the volume into S slabs
// of slices, filter their rows of block centres on the call's threads, and
// add every centre's estimate into its slab's accumulators in the order one
// thread would: slab by slab, row by row, centre by centre.
#ifndef VOXBOX_DENOISE_COMMON_SLAB_WORKERS_H
#define VOXBOX_DENOISE_COMMON_SLAB_WORKERS_H

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/call_control.h"
#include "core/pool.h"
#include "denoise_common/slab_accumulators.h"
#include "denoise_common/slab_task.h"
#include "denoise_common/work_threads.h"

namespace voxbox::detail {

// How a denoiser call runs: on how many threads (0: the call's count,
// call_threads; 1: one after another on the calling thread; the bits are
// the same, and tests compare them), and the caller's control (null: nobody
// watches the call).
struct denoise_run {
  unsigned threads = 0;
  const voxbox::control *control = nullptr;
};

// The threads a denoiser call under `run` uses.
inline unsigned denoise_threads(const denoise_run &run) {
  return run.threads != 0 ? run.threads : call_threads(run.control);
}

// Candidates a thread of the slabs' rows gets at the least, about: some
// hundred microseconds of work, against the tens that waking it costs.
constexpr double candidates_per_thread = 1 << 15;

// The threads for the rows of a call's slabs (task: the shared task): the
// call's, or one for a small call (a thread per candidates_per_thread
// candidates), unless the run asks for a count (tests).
inline unsigned slab_threads(const denoise_run &run, const slab_task &task) {
  if (run.threads != 0) return run.threads;
  auto reach = [&](int32_t n) { return std::min<double>(2.0 * task.v + 1, n); };
  const double candidates =
      double(task.nx) * task.ny * task.nz / 8 * reach(task.nx) * reach(task.ny) * reach(task.nz);
  const double useful = 1 + candidates / candidates_per_thread;
  const unsigned threads = call_threads(run.control);
  return useful < threads ? static_cast<unsigned>(useful) : threads;
}

// A row of block centres: slab `slab`'s centres (x, y, z) for every x of the
// task's; rows are taken slab by slab, in each slab z outermost.
struct centre_row {
  int32_t slab, y, z;
};

// What a denoiser gives the orchestration, as a class Filter of static members:
//   Filter::task     its task record: a slab_task, or a record that extends it
//   Filter::scratch  what a thread keeps from centre to centre, made once per
//                    thread and call as Filter::scratch(shared) (may throw
//                    std::bad_alloc)
//   double Filter::centre(const task &, scratch &, x, y, z, double *block)
//                    fills the zeroed block buffer ((2f+1)^3 doubles) with
//                    the centre's weighted sum of blocks and returns its total
//                    weight; it reads the shared input only and writes what
//                    belongs to this centre alone
//   void Filter::store(const task &, slab_window w, x, y, z, const double *block,
//                      double total)
//                    adds the centre's estimate into the task's window w of
//                    the accumulators (slab_accumulators.h); a slab's stores
//                    are made one at a time, in the order of its centres
//                    (different slabs' at the same time)
// Neither may call the host.
// The memory the rows filtered ahead of their store may take, about.
constexpr std::size_t ring_bytes = std::size_t(32) << 20;

template <class Filter>
class slab_rows {
 public:
  using task = typename Filter::task;

  // Each slab's task is `shared` with that slab's centre slices and
  // accumulator window (acc, prepared for the same nx, ny, nz and f).
  slab_rows(const task &shared, slab_accumulators &acc, call_control &control, unsigned threads)
      : shared_(shared), acc_(acc), threads_(threads), scratch_(threads) {
    const int32_t x_end = std::min(shared.x_end, shared.nx), y_end = std::min(shared.y_end, shared.ny);
    centres_per_row_ = x_end > shared.x_first ? (x_end - shared.x_first + 1) / 2 : 0;
    const int32_t w = 2 * shared.f + 1;
    block_size_ = std::size_t(w) * w * w;
    for (int32_t i = 0; i < acc.slabs; ++i) {
      const slab_window b = acc.centres[i];
      task t = shared;
      t.first_slice = b.first;
      t.end_slice = b.first + b.count;
      t.estimate_sum = acc.slab_sum(i);
      t.cover_count = acc.slab_cover(i);
      t.control = &control;
      tasks_.push_back(t);
      windows_.push_back(slab_reach(t.first_slice, t.end_slice, t.f, t.nz));
      first_row_.push_back(static_cast<std::int64_t>(rows_.size()));
      if (centres_per_row_ > 0)
        for (int32_t z = t.first_slice; z < t.end_slice; z += 2)
          for (int32_t y = shared.y_first; y < y_end; y += 2) rows_.push_back({i, y, z});
    }
    first_row_.push_back(static_cast<std::int64_t>(rows_.size()));
    // Rows cost very unequal times (a row through the background costs
    // little), so the threads may run far ahead of a costly row: room for
    // ring_bytes of rows, and two rows a thread at the least.
    const std::size_t row_bytes = (block_size_ + 1) * sizeof(double) * std::max<int32_t>(centres_per_row_, 1);
    ring_.resize(std::min(rows_.size(), std::max(2 * std::size_t{threads} + 2, ring_bytes / row_bytes)));
    next_commit_.assign(first_row_.begin(), first_row_.end() - 1);
    committed_.assign(rows_.size(), 0);
    storing_.assign(tasks_.size(), 0);
  }

  std::int64_t rows() const { return static_cast<std::int64_t>(rows_.size()); }

  // Zeroes the slabs' windows, then filters every row and stores it.
  void run() {
    // Windows of a few pages are zeroed faster than a thread wakes.
    const unsigned zeroing = acc_.sums.size() < (std::size_t(1) << 18) ? 1 : threads_;
    parallel_for(acc_.slabs, zeroing, [&](std::int64_t i, unsigned) {
      std::fill(acc_.slab_sum(int32_t(i)), acc_.slab_sum(int32_t(i)) + acc_.window_size(int32_t(i)), 0.0);
      std::fill(acc_.slab_cover(int32_t(i)), acc_.slab_cover(int32_t(i)) + acc_.window_size(int32_t(i)), 0.0);
    });
    parallel_for(rows(), threads_, [&](std::int64_t item, unsigned worker) { filter_row(item, worker); });
  }

 private:
  // A row's estimates, from its filtering to its store. Slot item % size of
  // the ring holds row `item` once row item - size has been stored.
  struct slot {
    std::int64_t row = -1;  // the row it holds
    std::vector<double> blocks, totals;
    bool filled = false;  // the row was filtered, not skipped (stopped or failed)
    bool ready = false;   // the row is done with and waits for its store
  };

  void filter_row(std::int64_t item, unsigned worker) {
    const std::size_t k = static_cast<std::size_t>(item) % ring_.size();
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The lowest row not yet stored never waits here (the row before it in
      // its slot was stored), so the rows always move on.
      room_.wait(lock, [&] {
        return static_cast<std::size_t>(item) < ring_.size() ||
               committed_[static_cast<std::size_t>(item) - ring_.size()] != 0;
      });
      ring_[k].row = item;
    }
    slot &s = ring_[k];
    const centre_row r = rows_[item];
    const task &t = tasks_[r.slab];
    s.filled = false;
    try {
      if (!t.control->stop_requested()) {
        t.control->advance(1);
        if (!scratch_[worker]) scratch_[worker] = std::make_unique<typename Filter::scratch>(shared_);
        s.blocks.resize(block_size_ * centres_per_row_);
        s.totals.resize(centres_per_row_);
        for (int32_t c = 0; c < centres_per_row_; ++c) {
          double *block = s.blocks.data() + block_size_ * c;
          std::fill(block, block + block_size_, 0.0);
          s.totals[c] = Filter::centre(t, *scratch_[worker], t.x_first + 2 * c, r.y, r.z, block);
        }
        s.filled = true;
      }
    } catch (...) {
      store_ready(item);  // so that the rows after it need not wait for it
      throw;
    }
    store_ready(item);
  }

  // Marks the row done and stores the rows of its slab that are next in turn.
  // One thread at a time stores a slab's rows (the slab's storer), without
  // the lock, so that the other threads go on filtering meanwhile; a row that
  // becomes ready while it stores is its to store too.
  void store_ready(std::int64_t item) {
    const int32_t i = rows_[item].slab;
    std::unique_lock<std::mutex> lock(mutex_);
    ring_[static_cast<std::size_t>(item) % ring_.size()].ready = true;
    if (storing_[i]) return;
    storing_[i] = 1;
    for (;;) {
      const std::int64_t next = next_commit_[i];
      slot &s = ring_[static_cast<std::size_t>(next) % ring_.size()];
      if (next == first_row_[i + 1] || s.row != next || !s.ready) break;
      // The slot stays this row's until the row is marked stored.
      lock.unlock();
      if (s.filled)
        for (int32_t c = 0; c < centres_per_row_; ++c)
          Filter::store(tasks_[i], windows_[i], shared_.x_first + 2 * c, rows_[next].y, rows_[next].z,
                        s.blocks.data() + block_size_ * c, s.totals[c]);
      lock.lock();
      s.ready = false;
      committed_[static_cast<std::size_t>(next)] = 1;
      ++next_commit_[i];
      room_.notify_all();
    }
    storing_[i] = 0;
  }

  const task &shared_;
  slab_accumulators &acc_;
  unsigned threads_;
  std::vector<std::unique_ptr<typename Filter::scratch>> scratch_;  // one per worker
  std::vector<slot> ring_;
  int32_t centres_per_row_ = 0;
  std::size_t block_size_ = 0;
  std::vector<task> tasks_;
  std::vector<slab_window> windows_;
  std::vector<centre_row> rows_;
  std::vector<std::int64_t> first_row_;    // per slab, and one past the last
  std::vector<std::int64_t> next_commit_;  // per slab: its next row to store
  std::vector<char> committed_;            // per row: stored (or skipped)
  std::vector<char> storing_;              // per slab: a thread stores its rows
  std::mutex mutex_;
  std::condition_variable room_;
};

// The filtering of the given slabs of centre slices (slab_list(S, nz) for a
// whole volume) on `threads` threads: their accumulators laid out in acc
// (which may throw std::bad_alloc) and zeroed, every row of block centres
// filtered and stored. Before each row the control is asked whether to stop
// (the row is then skipped) and told that the row begins; the calling thread
// reports its progress. An exception of a row (std::bad_alloc for a thread's
// scratch, say) ends the filtering and is rethrown, that of the lowest row
// when several threw. acc then holds what merge_slab_accumulators turns into
// the volume's sums; the caller asks the control whether the call stopped.
template <class Filter>
void run_slabs(const typename Filter::task &shared, const std::vector<slab_window> &centre_slabs,
               slab_accumulators &acc, unsigned threads) {
  prepare_slab_accumulators(acc, shared.nx, shared.ny, shared.nz, shared.f, centre_slabs);
  // Rows always get a control: a task made without one gets one nobody watches.
  call_control unwatched(nullptr);
  call_control &control = shared.control ? *shared.control : unwatched;
  slab_rows<Filter> rows(shared, acc, control, work_threads(threads));
  control.set_work(static_cast<std::uint64_t>(rows.rows()));
  rows.run();
}

}  // namespace voxbox::detail

#endif
