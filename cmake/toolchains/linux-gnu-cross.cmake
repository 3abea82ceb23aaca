# Shared by the Linux cross toolchains: Debian's cross compiler for
# VOXBOX_TRIPLET, its target libraries under /usr/<triplet>, and the target's
# own loader to run test programs (through an emulator where one is set).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${VOXBOX_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VOXBOX_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${VOXBOX_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
