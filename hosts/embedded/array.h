// The embedded host's array record and the bookkeeping of one call.
#ifndef VOXBOX_EMBEDDED_HOST_ARRAY_H
#define VOXBOX_EMBEDDED_HOST_ARRAY_H

#include <cstddef>
#include <string>
#include <vector>

#include "hosts/mex/embedded_abi.h"

struct embedded_array {
  mxClassID cls = mxDOUBLE_CLASS;
  bool complex = false;
  bool sparse = false;
  std::vector<mwSize> dims;  // at least two
  void *real = nullptr;      // null when the array holds no data
  void *imag = nullptr;
  // Sparse storage: nzmax stored values, row indices and column starts.
  std::size_t nzmax = 0;
  mwIndex *ir = nullptr;
  mwIndex *jc = nullptr;
};

namespace embedded_host {

// What the host's error call carries to the call boundary.
struct host_error {
  std::string identifier;
  std::string message;
};

std::size_t class_size(mxClassID cls);

// Creates a zero-filled array; dims are normalised to at least two extents
// and trailing singleton extents beyond the second are dropped, as hosts do.
// Throws host_error when the size overflows or exceeds the allocation limit.
embedded_array *new_array(mxClassID cls, std::vector<mwSize> dims, bool complex);
void free_array(embedded_array *a);

// Bytes that new arrays and blocks may take in one allocation.
void set_allocation_limit(std::size_t bytes);
void *host_calloc(std::size_t count, std::size_t size);

// Call bookkeeping: while a call runs, arrays and blocks made by the module are
// tracked so that the host can free what the call neither returned nor freed.
void begin_call();
void track_array(embedded_array *a);
bool untrack_array(embedded_array *a);  // false when a was not made in this call
void track_block(void *p);
bool untrack_block(void *p);
struct call_leftovers {
  std::size_t arrays = 0;
  std::size_t blocks = 0;
};
call_leftovers end_call();  // frees what is still tracked and reports it
bool call_active();
void check_host_thread(const char *operation);

std::size_t live_arrays();

}  // namespace embedded_host

#endif
