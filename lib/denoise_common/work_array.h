// Work arrays of the denoisers whose every element is written before it is
// read (the statistics maps, the slabs' windows). Their elements are left
// unset when the array is made: no thread zeroes memory only for others to
// overwrite it, and the threads that first write the array also take its
// page faults, side by side.
#ifndef VOXBOX_DENOISE_COMMON_WORK_ARRAY_H
#define VOXBOX_DENOISE_COMMON_WORK_ARRAY_H

#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace voxbox::detail {

// std::allocator, except that elements made without a value are left unset.
template <class T>
struct unset_allocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = unset_allocator<U>;
  };
  unset_allocator() = default;
  template <class U>
  unset_allocator(const unset_allocator<U> &) noexcept {}
  template <class U>
  void construct(U *p) noexcept {
    ::new (static_cast<void *>(p)) U;
  }
  template <class U, class... Args>
  void construct(U *p, Args &&...args) {
    ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
  }
};

using work_array = std::vector<double, unset_allocator<double>>;

}  // namespace voxbox::detail

#endif
