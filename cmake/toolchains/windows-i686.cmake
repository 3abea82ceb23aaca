# 32-bit Windows with Debian's g++-mingw-w64-i686-posix; test programs run
# under wine (wine32, in the same prefix as the 64-bit programs).
set(VOXBOX_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/windows-mingw.cmake)
