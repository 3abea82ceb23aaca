# The compiler flags of every build of voxbox: CMake (and through it the Python
# wheel), the Octave package's Makefile and the mex build script
# (toolbox/build_toolbox.m) all read this file, so it holds nothing but set()
# lists.
#
# Exact arithmetic: no contraction into fused multiply-adds, no fast-math.
set(VOXBOX_EXACT_FLAGS -ffp-contract=off -fno-fast-math)
# The optimisation level of every optimised build.
set(VOXBOX_OPTIMIZE_FLAGS -O3)
# Instruction sets: a source named *_<set>.cpp is one instruction set's
# variant of a kernel, built on x86-64 only and with that set's flags; the
# variant in use is chosen at run time (lib/core/cpu.cpp).
set(VOXBOX_ISAS sse2 avx2 avx512)
set(VOXBOX_ISA_avx2 -mavx2)
set(VOXBOX_ISA_avx512 -mavx512f)
