# The compiler and linker flags, header folders and host defines of every
# build of voxbox: CMake (and through it the Python wheel), the Octave
# package's Makefile (through the sources.mk that scripts/package.sh writes
# with cmake/print_lists.cmake) and the mex build script
# (hosts/octave/build_toolbox.m) all read this file, so it holds nothing but
# set() lists.
#
# The lists are GCC and clang spellings (MinGW-w64, Apple clang and zig among
# them); a list named *_MSVC is the same rule for Microsoft's compiler.
#
# Exact arithmetic: no contraction into fused multiply-adds, no fast-math.
set(VOXBOX_EXACT_FLAGS -ffp-contract=off -fno-fast-math)
set(VOXBOX_EXACT_FLAGS_MSVC /fp:precise)
# 32-bit x86: doubles in SSE2 registers, never in the x87 unit, whose extended
# precision would give other bits than every other target.
set(VOXBOX_X86_32_FLAGS -msse2 -mfpmath=sse)
set(VOXBOX_X86_32_FLAGS_MSVC /arch:SSE2)
# The optimisation level of every optimised build.
set(VOXBOX_OPTIMIZE_FLAGS -O3)
set(VOXBOX_OPTIMIZE_FLAGS_MSVC /O2)
# Instruction sets: a source named *_<set>.cpp is one instruction set's
# variant of a kernel, built on x86-64 only and with that set's flags; the
# variant in use is chosen at run time (lib/core/cpu.cpp). The variants are
# written in GCC's vector extensions, so Microsoft's compiler builds none of
# them and needs no flags here.
set(VOXBOX_ISAS sse2 avx2 avx512)
set(VOXBOX_ISA_avx2 -mavx2)
set(VOXBOX_ISA_avx512 -mavx512f)
# OpenMP for the mex build script and the package's Makefile (CMake finds its
# own): the parallel patch extraction; Apple's compiler has none, and results
# match without it.
set(VOXBOX_OPENMP_FLAGS -fopenmp)
set(VOXBOX_OPENMP_FLAGS_MSVC /openmp)
set(VOXBOX_OPENMP_FLAGS_APPLE)

# The header folders of every source, from the project's root: the library's
# internals (lib/), the public headers (include/), and the host protocol and
# adapters (lib/protocol, hosts/), reached from the root.
set(VOXBOX_INCLUDE_DIRS . lib include)
# The defines of each host's modules, besides VOXBOX_MEX_ROUTINE=<name> (which
# routine hosts/mex/mex_module.cpp is). A real host brings its own MEX headers
# and functions (hosts/mex/host_api.h); Octave's modules also read its
# interrupt state (Ctrl-C), which MATLAB offers a module no documented way to
# see. The embedded host needs none.
set(VOXBOX_HOST_DEFINES_OCTAVE VOXBOX_REAL_HOST VOXBOX_OCTAVE_HOST)
set(VOXBOX_HOST_DEFINES_MATLAB VOXBOX_REAL_HOST)

# A module exports its entry point and nothing else, in each linker's way:
# <exports> is one of the entry lists cmake/mex_exports (mexFunction) and
# cmake/python_exports (PyInit__core), from the root, as a version script
# (.map) for ELF linkers, an exported-symbols list (.exp) for Apple's, and a
# module-definition file (.def) for Windows' where there is one (a Python
# extension marks its entry itself). Apple's linker reads the list; zig's (the
# macOS builds of this machine) accepts it and exports every symbol all the
# same. MATLAB's mex exports mexFunction by itself.
set(VOXBOX_EXPORT_FLAGS_ELF -Wl,--version-script=<exports>.map)
set(VOXBOX_EXPORT_FLAGS_APPLE -Wl,-exported_symbols_list,<exports>.exp)
set(VOXBOX_EXPORT_FLAGS_WINDOWS <exports>.def)
# A module that stays loaded once a host has loaded it: the OpenMP runtime
# keeps worker threads after a parallel loop, and a host that unloads the
# module must not take the runtime's code away under them (ELF; elsewhere the
# runtime is a library of its own, which a module's unloading leaves).
set(VOXBOX_KEEP_LOADED_FLAGS_ELF -Wl,-z,nodelete)
