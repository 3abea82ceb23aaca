# Shared by the macOS toolchains: zig (zig.cmake) with its own macOS libc and
# linker. This machine can compile and link for macOS but run nothing there:
# the builds prove that the library, the gateways and the Python extension
# build (scripts/platforms.sh builds them, and runs no test).
set(CMAKE_SYSTEM_NAME Darwin)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
# This machine's strip reads no Mach-O; the builds are proofs, not releases.
set(CMAKE_STRIP /bin/true CACHE FILEPATH "" FORCE)
