/*
 * Creates and frees the host's array records and keeps, for each thread with a module call in
 * progress, the arrays and blocks that call still owns. begin_call opens the thread's entry, the
 * track and untrack functions add to it and take from it, and end_call removes it and frees what
 * remains. One mutex guards the table of calls; the allocation limit and the count of live arrays
 * are atomics outside it.
 */
#include "array.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "lib/core/portability.h"

namespace embedded_host {
namespace {

struct call_state {
  std::unordered_set<embedded_array *> arrays;
  std::unordered_set<void *> blocks;
};

// Calls in progress, by the thread that made each: several threads may call
// modules at once, as a library user's threads would.
std::mutex g_calls_mutex;
// Keyed by thread, so a thread can have only one call in progress at a time.
std::unordered_map<std::thread::id, call_state> g_calls;
// The largest size_t, so no request exceeds the limit until one is set.
std::atomic<std::size_t> g_limit{static_cast<std::size_t>(-1)};
std::atomic<std::size_t> g_live{0};

// This thread's call, or null; needs g_calls_mutex held.
call_state *this_call() {
  const auto it = g_calls.find(std::this_thread::get_id());
  return it == g_calls.end() ? nullptr : &it->second;
}

[[noreturn]] void out_of_memory() {
  throw host_error{"embedded:outOfMemory", "Out of memory."};
}

}  // namespace

std::size_t class_size(mxClassID cls) {
  switch (cls) {
    case mxDOUBLE_CLASS: case mxINT64_CLASS: case mxUINT64_CLASS: return 8;
    case mxSINGLE_CLASS: case mxINT32_CLASS: case mxUINT32_CLASS: return 4;
    case mxINT16_CLASS: case mxUINT16_CLASS: case mxCHAR_CLASS: return 2;
    case mxINT8_CLASS: case mxUINT8_CLASS: case mxLOGICAL_CLASS: return 1;
    default: return 0;  // cells, structs and the rest carry no element data here
  }
}

void set_allocation_limit(std::size_t bytes) { g_limit = bytes; }

// The limit applies to each request alone, not to a running total: at 64 MiB (67108864 bytes), a
// 3000 x 3000 double array asks for 72000000 bytes and is refused.
void *host_calloc(std::size_t count, std::size_t size) {
  std::size_t bytes = 0;
  if (voxbox::detail::mul_overflow(count, size, &bytes) || bytes > g_limit) out_of_memory();
  // calloc may return null for zero bytes, which would look like a failure, so at least one byte
  // is requested.
  void *p = std::calloc(bytes ? bytes : 1, 1);
  if (!p) out_of_memory();
  return p;
}

// Short dims are padded first: {5} becomes 5 x 1 and {} becomes 0 x 1. Trailing ones then go: {2,
// 3, 1, 1} becomes 2 x 3.
embedded_array *new_array(mxClassID cls, std::vector<mwSize> dims, bool complex) {
  while (dims.size() < 2) dims.push_back(dims.empty() ? 0 : 1);
  while (dims.size() > 2 && dims.back() == 1) dims.pop_back();
  std::size_t count = 1;
  for (mwSize d : dims)
    if (voxbox::detail::mul_overflow(count, static_cast<std::size_t>(d), &count)) out_of_memory();
  const std::size_t width = class_size(cls);
  auto *a = new embedded_array;
  a->cls = cls;
  a->complex = complex;
  a->dims = std::move(dims);
  try {
    // Empty arrays and classes of width 0, such as cells, keep null data pointers.
    if (count > 0 && width > 0) {
      a->real = host_calloc(count, width);
      if (complex) a->imag = host_calloc(count, width);
    }
  } catch (...) {
    // Only the real part can be held here: if the request for imag threw, imag is still null.
    // g_live has not been raised yet.
    std::free(a->real);
    delete a;
    throw;
  }
  ++g_live;
  return a;
}

void free_array(embedded_array *a) {
  if (!a) return;
  std::free(a->real);
  std::free(a->imag);
  std::free(a->ir);
  std::free(a->jc);
  delete a;
  --g_live;
}

std::size_t live_arrays() { return g_live; }

void begin_call() {
  const std::lock_guard<std::mutex> lock(g_calls_mutex);
  g_calls[std::this_thread::get_id()] = call_state{};
}

bool call_active() {
  const std::lock_guard<std::mutex> lock(g_calls_mutex);
  // The answer stays true after the lock is released, since only this thread adds or removes its
  // own entry.
  return this_call() != nullptr;
}

// While any call runs, a thread without a call of its own is a module's
// worker thread.
void check_host_thread(const char *operation) {
  const std::lock_guard<std::mutex> lock(g_calls_mutex);
  if (!g_calls.empty() && this_call() == nullptr) {
    std::fprintf(stderr, "embedded host: %s called from a worker thread\n", operation);
    std::abort();
  }
}

void track_array(embedded_array *a) {
  const std::lock_guard<std::mutex> lock(g_calls_mutex);
  if (call_state *call = this_call()) call->arrays.insert(a);
}

bool untrack_array(embedded_array *a) {
  const std::lock_guard<std::mutex> lock(g_calls_mutex);
  call_state *call = this_call();
  // True once per tracked array: a second attempt finds nothing, which lets module::call give each
  // output a single owner.
  return call != nullptr && call->arrays.erase(a) == 1;
}

void track_block(void *p) {
  const std::lock_guard<std::mutex> lock(g_calls_mutex);
  if (call_state *call = this_call()) call->blocks.insert(p);
}

bool untrack_block(void *p) {
  const std::lock_guard<std::mutex> lock(g_calls_mutex);
  call_state *call = this_call();
  return call != nullptr && call->blocks.erase(p) == 1;
}

// Must follow a begin_call on the same thread, whose entry it takes.
call_leftovers end_call() {
  call_state call;
  {
    const std::lock_guard<std::mutex> lock(g_calls_mutex);
    const auto it = g_calls.find(std::this_thread::get_id());
    call = std::move(it->second);
    g_calls.erase(it);
  }
  // The entry was moved out under the lock, so freeing here does not hold up other threads. The
  // sets keep their pointers, so their sizes still count the leftovers.
  for (embedded_array *a : call.arrays) free_array(a);
  for (void *p : call.blocks) std::free(p);
  return {call.arrays.size(), call.blocks.size()};
}

}  // namespace embedded_host
