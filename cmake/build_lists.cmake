# The build's lists, for CMakeLists.txt and cmake/print_lists.cmake:
#   VOXBOX_ROUTINES         the routines' names, in the order of the routine
#                           table lib/protocol/routines.h (a row is the line
#                           "  ROW(name, results)")
#   VOXBOX_SOURCE_LISTS     the names of the set() lists of cmake/sources.cmake,
#                           each then set
#   VOXBOX_LIBRARY_SOURCES  every one of those but VOXBOX_MODULE_SOURCES
#   VOXBOX_FLAG_LISTS       the names of the lists of cmake/flags.cmake, each set
get_filename_component(_voxbox_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

set(_voxbox_table ${_voxbox_root}/lib/protocol/routines.h)
# Read whole: a row's line ends in a backslash, which would escape a list's
# separator.
file(READ ${_voxbox_table} _voxbox_rows)
string(REGEX MATCHALL "\n  ROW\\([a-z_0-9]+," _voxbox_rows "${_voxbox_rows}")
string(REGEX REPLACE "\n  ROW\\(([a-z_0-9]+)," "\\1" VOXBOX_ROUTINES "${_voxbox_rows}")
if(NOT CMAKE_SCRIPT_MODE_FILE)
  # A new row configures the build again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_voxbox_table})
endif()

# Includes FILE and sets NAMES to the names of the lists it set.
macro(_voxbox_include_lists file names)
  get_cmake_property(_voxbox_before VARIABLES)
  include(${file})
  get_cmake_property(${names} VARIABLES)
  list(REMOVE_ITEM ${names} _voxbox_before ${_voxbox_before})
endmacro()
_voxbox_include_lists(${_voxbox_root}/cmake/sources.cmake VOXBOX_SOURCE_LISTS)
_voxbox_include_lists(${_voxbox_root}/cmake/flags.cmake VOXBOX_FLAG_LISTS)

set(VOXBOX_LIBRARY_SOURCES)
foreach(_voxbox_list IN LISTS VOXBOX_SOURCE_LISTS)
  if(NOT _voxbox_list STREQUAL "VOXBOX_MODULE_SOURCES")
    list(APPEND VOXBOX_LIBRARY_SOURCES ${${_voxbox_list}})
  endif()
endforeach()
