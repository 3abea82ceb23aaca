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
# glibc unwinds a thread that pthread_exit ends (CPython ends so a daemon
# thread that takes the GIL back while the interpreter exits) with GCC's
# unwinder, libgcc_s. zig's own unwinder, linked in, would leave the C++
# runtime reading libgcc_s's frames as its own (a crash): the module unwinds
# with libgcc_s, which every manylinux system has, linked against the
# target's copy, VOXBOX_LIBGCC_S (its symbols newer than glibc 2.17 are
# libgcc_s's own affair, hence --allow-shlib-undefined).
set(VOXBOX_LIBGCC_S "$ENV{VOXBOX_LIBGCC_S}")
if(NOT EXISTS "${VOXBOX_LIBGCC_S}")
  message(FATAL_ERROR "The target's libgcc_s.so.1 (VOXBOX_LIBGCC_S) not found: \"${VOXBOX_LIBGCC_S}\"")
endif()
foreach(kind SHARED MODULE)
  string(APPEND CMAKE_${kind}_LINKER_FLAGS_INIT " -Wl,--allow-shlib-undefined ${VOXBOX_LIBGCC_S}")
endforeach()
