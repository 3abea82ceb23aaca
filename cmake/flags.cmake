# The compiler flags of every build of voxbox: CMake (and through it the Python
# wheel), the Octave package's Makefile and the mex build script
# (hosts/octave/build_toolbox.m) all read this file, so it holds nothing but set()
# lists.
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
