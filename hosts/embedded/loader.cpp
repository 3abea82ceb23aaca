/*
 * Builds host arrays for callers, loads module libraries and runs their mexFunction. The builders
 * use new_array without tracking, so their arrays belong to the returned array_ptr and outlast a
 * call. A module object resolves its entry point once, on construction; each call then opens the
 * thread's bookkeeping, runs the entry, takes over the arrays left in the output slots and lets
 * end_call free the rest. A host_error or std::exception from the module comes back as a failed
 * call_result.
 */
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "array.h"
#include "embedded_host.h"

namespace embedded_host {

// Uses free_array, not mxDestroyArray, which during a call would abort on an array that the call
// did not make.
void array_deleter::operator()(mxArray *a) const { free_array(a); }

array_ptr make_array(mxClassID cls, const dims_t &dims, bool complex) {
  return array_ptr(new_array(cls, std::vector<mwSize>(dims.begin(), dims.end()), complex));
}

array_ptr make_double(const dims_t &dims, const std::vector<double> &values) {
  array_ptr a = make_array(mxDOUBLE_CLASS, dims);
  if (!values.empty()) {
    // Checked before the copy, so that it stays within both buffers. Passing no values skips the
    // check and leaves the zeros.
    if (values.size() != mxGetNumberOfElements(a.get()))
      throw std::invalid_argument("make_double: value count does not match the extents");
    std::memcpy(a->real, values.data(), values.size() * sizeof(double));
  }
  return a;
}

array_ptr make_complex(const dims_t &dims, const std::vector<double> &re,
                       const std::vector<double> &im) {
  array_ptr a = make_array(mxDOUBLE_CLASS, dims, true);
  const std::size_t n = mxGetNumberOfElements(a.get());
  if (re.size() != n || im.size() != n)
    throw std::invalid_argument("make_complex: value count does not match the extents");
  // With no elements both data pointers are null and there is nothing to copy.
  if (n) {
    std::memcpy(a->real, re.data(), n * sizeof(double));
    std::memcpy(a->imag, im.data(), n * sizeof(double));
  }
  return a;
}

array_ptr make_scalar(double v) { return make_double({1, 1}, {v}); }
array_ptr make_row(const std::vector<double> &v) { return make_double({1, v.size()}, v); }
array_ptr make_column(const std::vector<double> &v) { return make_double({v.size(), 1}, v); }

array_ptr make_char(const std::string &text) {
  array_ptr a = make_array(mxCHAR_CLASS, {1, text.size()});
  auto *p = static_cast<unsigned short *>(a->real);
  // Goes through unsigned char so that a byte of 0xE9 becomes 233, not 65513 by sign extension
  // where char is signed.
  for (std::size_t i = 0; i < text.size(); ++i) p[i] = static_cast<unsigned char>(text[i]);
  return a;
}

array_ptr make_empty_with_data(const dims_t &dims) {
  array_ptr a = make_array(mxDOUBLE_CLASS, dims);
  if (!a->real) a->real = std::calloc(1, sizeof(double));
  return a;
}

array_ptr make_sparse(std::size_t m, std::size_t n, const std::vector<sparse_entry> &entries,
                      bool logical) {
  // Created as 0 x 0 so that new_array allocates no dense storage; the real extents are set
  // afterwards.
  array_ptr a = make_array(logical ? mxLOGICAL_CLASS : mxDOUBLE_CLASS, {0, 0});
  a->dims = {m, n};
  a->sparse = true;
  a->nzmax = entries.empty() ? 1 : entries.size();
  const std::size_t width = logical ? 1 : sizeof(double);
  a->real = std::calloc(a->nzmax, width);
  a->ir = static_cast<mwIndex *>(std::calloc(a->nzmax, sizeof(mwIndex)));
  a->jc = static_cast<mwIndex *>(std::calloc(n + 1, sizeof(mwIndex)));
  // Entries are stored column by column in the order given per column.
  std::size_t k = 0;
  // Column c occupies positions jc[c] up to jc[c + 1]. For n = 2 and entries (2, 1, 5.0), (0, 0,
  // 7.0), column 0 stores row 0 and column 1 stores row 2, giving ir = {0, 2} and jc = {0, 1, 2}.
  for (std::size_t c = 0; c < n; ++c) {
    a->jc[c] = k;
    // Rows are stored as given, unsorted and with duplicates kept; an entry whose column is n or
    // more matches no pass and is left out.
    for (const sparse_entry &e : entries) {
      if (e.col != c) continue;
      a->ir[k] = e.row;
      if (logical)
        static_cast<unsigned char *>(a->real)[k] = e.value != 0;
      else
        static_cast<double *>(a->real)[k] = e.value;
      ++k;
    }
  }
  a->jc[n] = k;
  return a;
}

dims_t dims_of(const mxArray *a) { return dims_t(a->dims.begin(), a->dims.end()); }

std::vector<double> values_of(const mxArray *a) {
  if (a->cls != mxDOUBLE_CLASS || a->sparse)
    throw std::invalid_argument("values_of: not a dense double array");
  const std::size_t n = mxGetNumberOfElements(a);
  const auto *p = static_cast<const double *>(a->real);
  return p ? std::vector<double>(p, p + n) : std::vector<double>(n, 0.0);
}

namespace {

// The system's loader, behind one small interface.
#if defined(_WIN32)
void *open_library(const std::string &path) { return LoadLibraryA(path.c_str()); }
void *find_symbol(void *library, const char *name) {
  return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}
void close_library(void *library) { FreeLibrary(static_cast<HMODULE>(library)); }
std::string loader_error() { return "Windows error " + std::to_string(GetLastError()); }
#else
// RTLD_NOW makes an unresolved function fail here rather than in the middle of a call; RTLD_LOCAL
// keeps one module's symbols from resolving those of modules loaded later.
void *open_library(const std::string &path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
void *find_symbol(void *library, const char *name) { return dlsym(library, name); }
void close_library(void *library) { dlclose(library); }
// Call it right after the failed dlopen: dlerror reports the latest error and then forgets it.
std::string loader_error() { return dlerror(); }
#endif

}  // namespace

module::module(const std::string &path) {
  handle_ = open_library(path);
  if (!handle_) throw std::runtime_error("cannot load module: " + loader_error());
  entry_ = reinterpret_cast<void (*)(int, mxArray **, int, const mxArray **)>(
      find_symbol(handle_, "mexFunction"));
  if (!entry_) {
    // The destructor does not run when the constructor throws, so the library is closed here.
    close_library(handle_);
    throw std::runtime_error("module has no mexFunction: " + path);
  }
}

// entry_ points into the library, so no call may still be running on this module.
module::~module() { close_library(handle_); }

call_result module::call(int output_count, const std::vector<const mxArray *> &inputs) const {
  call_result result;
  // Exactly as many slots as the caller provides, so that a write beyond them
  // is caught by the address sanitizer.
  const std::size_t slots = output_count > 0 ? static_cast<std::size_t>(output_count) : 1;
  // The trailing () sets the slots to null, so one the module leaves unset is recognised below.
  // For an output_count of 0 there is still one slot, though the module is told 0.
  std::unique_ptr<mxArray *[]> outputs(new mxArray *[slots]());
  // A copy, so a module that overwrites its input table does not change the caller's vector.
  std::vector<const mxArray *> in(inputs);
  begin_call();
  try {
    entry_(output_count, outputs.get(), static_cast<int>(in.size()), in.data());
    for (std::size_t i = 0; i < slots; ++i) {
      // Untracking hands ownership to the result. An input placed in a slot, or an array already
      // taken from an earlier slot, is not tracked and yields null, so it does not get a second
      // owner.
      if (outputs[i] && untrack_array(outputs[i])) {
        result.outputs.emplace_back(outputs[i]);
      } else {
        result.outputs.emplace_back(nullptr);
      }
    }
  } catch (const host_error &e) {
    result.failed = true;
    result.identifier = e.identifier;
    result.message = e.message;
    result.outputs.clear();
  } catch (const std::exception &e) {
    // A C++ exception that a gateway let escape: a fault of the module, which
    // a real host would not survive gracefully.
    result.failed = true;
    // The fuzzer compares against this exact identifier, so the two must change together.
    result.identifier = "embedded:escapedException";
    result.message = e.what();
    result.outputs.clear();
  }
  // Must come after the outputs are untracked, or it would free them too. After a failure it frees
  // what the module had made and not released.
  const call_leftovers left = end_call();
  set_interrupt(false);  // the call took it, as a real host's error handling does
  result.arrays_left = left.arrays;
  result.blocks_left = left.blocks;
  return result;
}

std::string module_path(const std::string &routine) {
  // The environment variable wins over the compiled-in directory, and the current directory is the
  // last resort.
  const char *dir = std::getenv("VOXBOX_EMBEDDED_MODULES");
#ifdef VOXBOX_EMBEDDED_MODULE_DIR
  if (!dir) dir = VOXBOX_EMBEDDED_MODULE_DIR;
#endif
  if (!dir) dir = ".";
  return std::string(dir) + "/" + routine + VOXBOX_EMBEDDED_MODULE_SUFFIX;
}

}  // namespace embedded_host
