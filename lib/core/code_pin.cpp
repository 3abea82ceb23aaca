/*
 * Finds the module that contains pin_code by that function's own address and marks it as not
 * unloadable.
 */
#include "core/code_pin.h"

#if defined(_WIN32)
#include <windows.h>
#elif defined(__APPLE__)
#include <dlfcn.h>
#endif

namespace voxbox::detail {

void pin_code() {
#if defined(_WIN32)
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&pin_code), &module);
#elif defined(__APPLE__)
  Dl_info info;
  // RTLD_NOLOAD loads nothing: it reaches the image already in memory, and RTLD_NODELETE is added
  // to it.
  if (dladdr(reinterpret_cast<const void *>(&pin_code), &info) != 0 && info.dli_fname != nullptr)
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);  // the handle is kept: never closed
#endif
}

}  // namespace voxbox::detail
