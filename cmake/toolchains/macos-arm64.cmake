# macOS on Apple silicon, compiled and linked with zig (macos-zig.cmake).
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(VOXBOX_ZIG_TARGET aarch64-macos)
include(${CMAKE_CURRENT_LIST_DIR}/macos-zig.cmake)
