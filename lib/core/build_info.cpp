#include "voxbox/build_info.h"

// The CMake build writes the description; the Octave package's Makefile and
// the mex build script compile the same sources without it.
#if defined(__has_include)
#if __has_include("voxbox_build_info.h")
#include "voxbox_build_info.h"
#endif
#endif
#ifndef VOXBOX_BUILD_INFO
#define VOXBOX_BUILD_INFO "voxbox (built without CMake)"
#endif

namespace voxbox {

const char *build_info() { return VOXBOX_BUILD_INFO; }

}  // namespace voxbox
