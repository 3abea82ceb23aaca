# Shared by the manylinux toolchains: zig (zig.cmake) for Linux with glibc
# 2.17, the oldest glibc a manylinux wheel (manylinux2014) may ask for, so the
# extension's versioned symbols are all that old. zig links its own C++
# runtime (libc++) into the module, where the export list hides it, and has
# no OpenMP: these builds take the serial loops (VOXBOX_OPENMP=OFF), whose
# results are the same bits.
set(CMAKE_SYSTEM_NAME Linux)
set(VOXBOX_ZIG_TARGET ${CMAKE_SYSTEM_PROCESSOR}-linux-gnu.2.17)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
set(VOXBOX_OPENMP OFF CACHE BOOL "" FORCE)
# Stripped as linked: this machine's strip may not read the target's ELF.
set(CMAKE_SHARED_LINKER_FLAGS_INIT -s)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -s)
set(CMAKE_STRIP /bin/true CACHE FILEPATH "" FORCE)
