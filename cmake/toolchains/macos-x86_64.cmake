# macOS on Intel processors, compiled and linked with zig (macos-zig.cmake).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VOXBOX_ZIG_TARGET x86_64-macos)
include(${CMAKE_CURRENT_LIST_DIR}/macos-zig.cmake)
