# x86_64 Linux wheels for the package index, with zig (manylinux-zig.cmake);
# scripts/manylinux.sh builds them. GCC's runtime is this machine's (gcc).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
foreach(file libgcc.a libgcc_s.so.1)
  execute_process(COMMAND gcc -print-file-name=${file} OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}")
    message(FATAL_ERROR "GCC's runtime (${file}) not found: install gcc")
  endif()
  set(gcc_${file} ${path})
endforeach()
if(NOT DEFINED ENV{VOXBOX_LIBGCC_S})
  set(ENV{VOXBOX_LIBGCC_S} ${gcc_libgcc_s.so.1})
endif()
include(${CMAKE_CURRENT_LIST_DIR}/manylinux-zig.cmake)
# zig's runtime leaves unset the processor model __builtin_cpu_supports reads:
# every instruction set would answer no, and the module would take the plain
# kernels (several times slower, and slower to stop). GCC's runtime sets the
# model as the module loads: its cpuinfo object (a cpuid reader that needs
# nothing else) is linked in from libgcc.a.
foreach(kind SHARED MODULE)
  string(APPEND CMAKE_${kind}_LINKER_FLAGS_INIT " -Wl,-u,__cpu_indicator_init ${gcc_libgcc.a}")
endforeach()
