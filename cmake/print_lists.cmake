# Writes the build's lists (cmake/build_lists.cmake) to OUT (default: standard
# output), one a line in Make's syntax, "NAME := item ...":
#   cmake [-DOUT=FILE] -P cmake/print_lists.cmake
# scripts/package.sh writes them into the Octave package as src/sources.mk,
# and a script that needs a list in the shell takes its line.
include(${CMAKE_CURRENT_LIST_DIR}/build_lists.cmake)
if(NOT OUT)
  set(OUT /dev/stdout)
endif()
set(text "")
foreach(name IN ITEMS VOXBOX_ROUTINES VOXBOX_LIBRARY_SOURCES ${VOXBOX_SOURCE_LISTS} ${VOXBOX_FLAG_LISTS})
  list(JOIN ${name} " " items)
  string(APPEND text "${name} := ${items}\n")
endforeach()
file(WRITE ${OUT} "${text}")
