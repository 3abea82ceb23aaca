// Keeps the library's code in memory once its threads exist: they park in
// the pool for the rest of the process, so the module that holds them (a MEX
// module, a DLL) must not be unloaded under them when its host frees it.
// ELF modules are linked to stay (-z nodelete); on Windows and macOS the
// module pins itself here.
#ifndef VOXBOX_CORE_CODE_PIN_H
#define VOXBOX_CORE_CODE_PIN_H

namespace voxbox::detail {

// Pins the module holding this code; unloading it then leaves it in place.
// Best effort: a module that cannot be pinned stays as it was.
void pin_code();

}  // namespace voxbox::detail

#endif
