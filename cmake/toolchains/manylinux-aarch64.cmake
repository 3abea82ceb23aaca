# aarch64 Linux wheels for the package index, with zig (manylinux-zig.cmake);
# scripts/manylinux.sh builds them.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/manylinux-zig.cmake)
