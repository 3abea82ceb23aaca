# Shared by the Windows toolchains: Debian's MinGW-w64 compiler for
# VOXBOX_TRIPLET (the posix thread model, for std::thread), and wine to run
# test programs. Wine finds the compiler's runtime DLLs through WINEPATH; its
# prefix lives in the build tree (VOXBOX_WINEPREFIX), so that a run sets up
# nothing in the user's home.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${VOXBOX_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VOXBOX_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VOXBOX_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VOXBOX_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
file(GLOB _gcc_dir LIST_DIRECTORIES true /usr/lib/gcc/${VOXBOX_TRIPLET}/*-posix)
set(VOXBOX_WINEPREFIX "$ENV{HOME}/.wine" CACHE PATH "Wine prefix for running test programs")
set(CMAKE_CROSSCOMPILING_EMULATOR
    env "WINEPATH=Z:${_gcc_dir}\;Z:/usr/${VOXBOX_TRIPLET}/lib" WINEPREFIX=${VOXBOX_WINEPREFIX}
    WINEDEBUG=-all wine)
