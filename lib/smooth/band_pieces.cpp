#include "smooth/band_pieces.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct band_state {
  std::atomic<std::size_t> done{0};  // pieces finished, in order
  std::atomic<bool> taken{false};    // a thread is doing its next piece
};

// Takes and does one ready piece, the upper bands first; false when none
// was ready. Sets `finished` when every piece of every band is done.
bool do_one_piece(band_state *state, std::size_t bands, std::size_t pieces,
                  const std::function<void(std::size_t, std::size_t)> &work, bool *finished) {
  *finished = true;
  for (std::size_t j = 0; j < bands; ++j) {
    band_state &b = state[j];
    const std::size_t p = b.done.load(std::memory_order_acquire);
    if (p == pieces) continue;
    *finished = false;
    // The band above must have passed this piece; its own earlier pieces are
    // done once `done` says so.
    if (j > 0 && state[j - 1].done.load(std::memory_order_acquire) <= p) continue;
    bool expected = false;
    if (!b.taken.compare_exchange_strong(expected, true, std::memory_order_acquire)) continue;
    // Another thread may have done the piece between the look and the take.
    const bool still = b.done.load(std::memory_order_acquire) == p;
    if (still) {
      work(j, p);
      b.done.store(p + 1, std::memory_order_release);
    }
    b.taken.store(false, std::memory_order_release);
    if (still) return true;
  }
  return false;
}

}  // namespace

void run_band_pieces(std::size_t bands, std::size_t pieces, std::size_t threads,
                     const std::function<void(std::size_t, std::size_t)> &work) {
  if (bands == 0 || pieces == 0) return;
  std::unique_ptr<band_state[]> state(new band_state[bands]);
  auto worker = [&] {
    for (bool finished = false; !finished;)
      if (!do_one_piece(state.get(), bands, pieces, work, &finished) && !finished)
        std::this_thread::yield();
  };
  std::vector<std::thread> helpers;
  try {
    for (std::size_t t = 1; t < threads && t < bands; ++t) helpers.emplace_back(worker);
  } catch (...) {
    // no more threads to be had: those running and this one do the pieces
  }
  worker();
  for (std::thread &h : helpers) h.join();
}
