# 32-bit x86 Linux with Debian's g++-i686-linux-gnu. Test programs run on this
# machine through the target's loader from the cross libraries, so no i386
# system libraries (and no g++-multilib) are needed.
set(VOXBOX_TRIPLET i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/${VOXBOX_TRIPLET}/lib/ld-linux.so.2 --library-path /usr/${VOXBOX_TRIPLET}/lib)
