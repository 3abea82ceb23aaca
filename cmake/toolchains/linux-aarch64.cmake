# 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu; test programs run
# under qemu-aarch64 (qemu-user) with the cross libraries as the target's root.
set(VOXBOX_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${VOXBOX_TRIPLET})
