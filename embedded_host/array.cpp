/*
 * Allocates the embedded host's arrays and raw blocks and cleans up after each call. begin_call
 * opens a call and notes its thread; while it is active, the track functions record what the call
 * owns and the untrack functions release it from that record. end_call frees whatever is still
 * recorded and reports how much there was. There is one global call state, so calls cannot nest.
 */
#include "array.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace embedded_host {
namespace {

struct call_state {
  bool active = false;
  std::thread::id thread;
  std::unordered_set<embedded_array *> arrays;
  std::unordered_set<void *> blocks;
};

call_state g_call;
// The largest size_t, so there is no limit until one is set.
std::size_t g_limit = static_cast<std::size_t>(-1);
std::size_t g_live = 0;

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

// Applies to each request, not to the total: with a limit of 100, two requests of 60 bytes both
// pass.
void set_allocation_limit(std::size_t bytes) { g_limit = bytes; }

void *host_calloc(std::size_t count, std::size_t size) {
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(count, size, &bytes) || bytes > g_limit) out_of_memory();
  // Zero bytes become one, so a null result can only mean failure.
  void *p = std::calloc(bytes ? bytes : 1, 1);
  if (!p) out_of_memory();
  return p;
}

// Normalises the dimensions: {} becomes 0 x 0, {5} becomes 5 x 1, {4, 3, 1} becomes 4 x 3. The
// result is untracked until track_array is called.
embedded_array *new_array(mxClassID cls, std::vector<mwSize> dims, bool complex) {
  while (dims.size() < 2) dims.push_back(dims.empty() ? 0 : 1);
  while (dims.size() > 2 && dims.back() == 1) dims.pop_back();
  std::size_t count = 1;
  for (mwSize d : dims)
    if (__builtin_mul_overflow(count, static_cast<std::size_t>(d), &count)) out_of_memory();
  const std::size_t width = class_size(cls);
  auto *a = new embedded_array;
  a->cls = cls;
  a->complex = complex;
  a->dims = std::move(dims);
  try {
    if (count > 0 && width > 0) {
      a->real = host_calloc(count, width);
      if (complex) a->imag = host_calloc(count, width);
    }
  } catch (...) {
    std::free(a->real);
    delete a;
    throw;
  }
  ++g_live;
  return a;
}

// Leaves the call's record alone, so untrack a tracked array first or end_call frees it again.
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
  g_call.active = true;
  g_call.thread = std::this_thread::get_id();
  g_call.arrays.clear();
  g_call.blocks.clear();
}

bool call_active() { return g_call.active; }

void check_host_thread(const char *operation) {
  if (g_call.active && std::this_thread::get_id() != g_call.thread) {
    std::fprintf(stderr, "embedded host: %s called from a worker thread\n", operation);
    std::abort();
  }
}

void track_array(embedded_array *a) {
  if (g_call.active) g_call.arrays.insert(a);
}

bool untrack_array(embedded_array *a) { return g_call.arrays.erase(a) == 1; }

void track_block(void *p) {
  if (g_call.active) g_call.blocks.insert(p);
}

bool untrack_block(void *p) { return g_call.blocks.erase(p) == 1; }

call_leftovers end_call() {
  call_leftovers left{g_call.arrays.size(), g_call.blocks.size()};
  // free_array does not touch this set, so the iteration stays valid.
  for (embedded_array *a : g_call.arrays) free_array(a);
  for (void *p : g_call.blocks) std::free(p);
  g_call.arrays.clear();
  g_call.blocks.clear();
  g_call.active = false;
  return left;
}

}  // namespace embedded_host
