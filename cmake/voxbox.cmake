# Build rules: the library, the routines' modules over it for every host,
# and the test and benchmark executables.

set(VOXBOX_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
get_filename_component(VOXBOX_ROOT ${VOXBOX_ROOT} ABSOLUTE)
# The header folders of every source (flags.cmake), as absolute paths.
set(VOXBOX_HEADER_DIRS)
foreach(dir IN LISTS VOXBOX_INCLUDE_DIRS)
  get_filename_component(dir ${VOXBOX_ROOT}/${dir} ABSOLUTE)
  list(APPEND VOXBOX_HEADER_DIRS ${dir})
endforeach()
set(VOXBOX_EMBEDDED_DIR ${CMAKE_BINARY_DIR}/embedded)
set(VOXBOX_OCTAVE_DIR ${CMAKE_BINARY_DIR}/toolbox)
# The file suffix of a module for the embedded host (hosts/embedded/loader.cpp).
set(VOXBOX_EMBEDDED_SUFFIX .so)
if(WIN32)
  set(VOXBOX_EMBEDDED_SUFFIX .dll)
endif()

if(VOXBOX_OPENMP)
  find_package(OpenMP)
endif()

# GNU Octave: the real host. Off in sanitizer, fuzz and cross builds (this
# machine's Octave is not the target's).
set(_octave_default ${VOXBOX_MODULES})
if(VOXBOX_SANITIZE OR VOXBOX_FUZZ OR CMAKE_CROSSCOMPILING)
  set(_octave_default OFF)
endif()
option(VOXBOX_OCTAVE "Build the GNU Octave MEX files" ${_octave_default})
if(VOXBOX_OCTAVE)
  find_program(MKOCTFILE mkoctfile)
  find_program(OCTAVE_CLI octave-cli)
  if(MKOCTFILE AND OCTAVE_CLI)
    execute_process(COMMAND ${MKOCTFILE} -p OCTINCLUDEDIR OUTPUT_VARIABLE OCTAVE_INCLUDE_DIR
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${MKOCTFILE} -p OCTLIBDIR OUTPUT_VARIABLE OCTAVE_LIB_DIR
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    message(STATUS "GNU Octave MEX files: ${OCTAVE_INCLUDE_DIR}")
  else()
    message(WARNING "mkoctfile or octave-cli not found: the Octave MEX files are not built")
    set(VOXBOX_OCTAVE OFF)
  endif()
endif()

# The toolbox's own files go beside the modules' help files.
if(VOXBOX_OCTAVE)
  foreach(file Contents.m voxbox_version.m)
    configure_file(${VOXBOX_ROOT}/hosts/octave/${file} ${VOXBOX_OCTAVE_DIR}/${file} COPYONLY)
  endforeach()
endif()

# MATLAB, when installed (it is not on the project's machines).
find_package(Matlab QUIET COMPONENTS MX_LIBRARY)

find_package(benchmark QUIET)
set(VOXBOX_BENCH_ENABLED OFF)
if(benchmark_FOUND AND VOXBOX_MODULES AND NOT VOXBOX_SANITIZE AND NOT VOXBOX_FUZZ)
  set(VOXBOX_BENCH_ENABLED ON)
endif()

set_property(GLOBAL PROPERTY VOXBOX_ROUTINES "")

# The instruction set of a variant file (see flags.cmake), or nothing for a
# baseline file, and that set's flags.
function(voxbox_isa_of source isa_out flags_out)
  set(isa "")
  if(source MATCHES "_([a-z0-9]+)\\.cpp$" AND CMAKE_MATCH_1 IN_LIST VOXBOX_ISAS)
    set(isa ${CMAKE_MATCH_1})
  endif()
  set(${isa_out} ${isa} PARENT_SCOPE)
  set(${flags_out} ${VOXBOX_ISA_${isa}} PARENT_SCOPE)
endfunction()

# The library: every family's sources (VOXBOX_LIBRARY_SOURCES), the
# instruction-set variants on x86-64 only, each with its own flag.
function(voxbox_add_library)
  set(x86 OFF)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(x86 ON)
  endif()
  set(sources)
  foreach(source IN LISTS VOXBOX_LIBRARY_SOURCES)
    voxbox_isa_of(${source} isa flags)
    if(isa AND NOT x86)
      continue()
    endif()
    if(flags AND NOT MSVC)
      set_source_files_properties(${VOXBOX_ROOT}/${source} PROPERTIES COMPILE_OPTIONS "${flags}")
    endif()
    list(APPEND sources ${VOXBOX_ROOT}/${source})
  endforeach()
  add_library(voxbox STATIC ${sources})
  add_library(voxbox::voxbox ALIAS voxbox)
  voxbox_write_build_info(voxbox)
  # Only include/ is public: lib/ holds the internals (voxbox::detail), which
  # the library's own tests and benchmarks reach on their own.
  target_include_directories(voxbox PUBLIC $<BUILD_INTERFACE:${VOXBOX_ROOT}/include>
                                           $<INSTALL_INTERFACE:include>
                                    PRIVATE ${VOXBOX_HEADER_DIRS})
  find_package(Threads REQUIRED)
  target_link_libraries(voxbox PUBLIC Threads::Threads)
  set(VOXBOX_WITH_OPENMP OFF)
  if(OpenMP_CXX_FOUND)
    target_link_libraries(voxbox PUBLIC OpenMP::OpenMP_CXX)
    set(VOXBOX_WITH_OPENMP ON)
  endif()

  # cmake --install: the library, its public headers and a package config, so
  # that find_package(voxbox) works for a C++ user. A wheel holds the Python
  # package alone.
  if(SKBUILD)
    return()
  endif()
  include(GNUInstallDirs)
  include(CMakePackageConfigHelpers)
  set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/voxbox)
  install(TARGETS voxbox EXPORT voxboxTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(DIRECTORY ${VOXBOX_ROOT}/include/voxbox DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(EXPORT voxboxTargets NAMESPACE voxbox:: DESTINATION ${config_dir})
  configure_package_config_file(${VOXBOX_ROOT}/cmake/voxboxConfig.cmake.in
                                ${CMAKE_BINARY_DIR}/voxboxConfig.cmake INSTALL_DESTINATION ${config_dir})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/voxboxConfigVersion.cmake
                                   VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/voxboxConfig.cmake ${CMAKE_BINARY_DIR}/voxboxConfigVersion.cmake
          DESTINATION ${config_dir})
endfunction()

# The build's description, for voxbox::build_info (lib/core/build_info.cpp):
# version, compiler, the flags of this build type, sanitizers and OpenMP.
function(voxbox_write_build_info target)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
  get_directory_property(options COMPILE_OPTIONS)
  list(JOIN options " " options)
  set(info "voxbox ${PROJECT_VERSION}; ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}")
  string(APPEND info "; ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${type}} ${options}")
  if(OpenMP_CXX_FOUND)
    string(APPEND info "; OpenMP")
  endif()
  string(REGEX REPLACE " +" " " info "${info}")
  string(REPLACE "\"" "\\\"" VOXBOX_BUILD_INFO "${info}")
  configure_file(${VOXBOX_ROOT}/cmake/build_info.h.in ${CMAKE_BINARY_DIR}/generated/voxbox_build_info.h @ONLY)
  target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/generated)
endfunction()

# voxbox_export_only(TARGET EXPORTS [KEEP_LOADED]): the module TARGET exports
# the entry point of the list cmake/EXPORTS and nothing else, in its linker's
# way (flags.cmake's VOXBOX_EXPORT_FLAGS_<linker>); KEEP_LOADED: it is never
# unloaded (VOXBOX_KEEP_LOADED_FLAGS_<linker>).
function(voxbox_export_only target exports)
  cmake_parse_arguments(E "KEEP_LOADED" "" "" ${ARGN})
  set(linker ELF)
  if(WIN32)
    set(linker WINDOWS)
  elseif(APPLE)
    set(linker APPLE)
  endif()
  set(flags ${VOXBOX_EXPORT_FLAGS_${linker}})
  if(E_KEEP_LOADED)
    list(APPEND flags ${VOXBOX_KEEP_LOADED_FLAGS_${linker}})
  endif()
  foreach(flag IN LISTS flags)
    string(REPLACE "<exports>" "${VOXBOX_ROOT}/cmake/${exports}" flag "${flag}")
    # A module-definition file is a source to CMake, which hands it to each
    # linker in its own way.
    if(flag MATCHES "\\.def$")
      if(EXISTS ${flag})
        target_sources(${target} PRIVATE ${flag})
      endif()
    else()
      target_link_options(${target} PRIVATE ${flag})
    endif()
  endforeach()
endfunction()

# voxbox_add_routine(NAME): the routine's module (VOXBOX_MODULE_SOURCES, with
# VOXBOX_MEX_ROUTINE=NAME) over the library, built for the embedded host
# (tests, fuzzing, benchmarks), as a GNU Octave MEX file in build/toolbox next
# to its help file, and as a MATLAB MEX file when MATLAB is present; each with
# its host's defines (flags.cmake).
function(voxbox_add_routine name)
  set(sources)
  foreach(source IN LISTS VOXBOX_MODULE_SOURCES)
    list(APPEND sources ${VOXBOX_ROOT}/${source})
  endforeach()
  # Only mexFunction is exported; the OpenMP runtime keeps worker threads after
  # a parallel loop, so a host that unloads the module must not take the
  # runtime's code away under them.
  add_library(${name}_embedded MODULE ${sources})
  target_include_directories(${name}_embedded PRIVATE ${VOXBOX_HEADER_DIRS})
  target_compile_definitions(${name}_embedded PRIVATE VOXBOX_MEX_ROUTINE=${name})
  target_link_libraries(${name}_embedded PRIVATE embedded_host voxbox)
  voxbox_export_only(${name}_embedded mex_exports KEEP_LOADED)
  set_target_properties(${name}_embedded PROPERTIES PREFIX "" OUTPUT_NAME ${name}
                        SUFFIX ${VOXBOX_EMBEDDED_SUFFIX} LIBRARY_OUTPUT_DIRECTORY ${VOXBOX_EMBEDDED_DIR})
  set_property(GLOBAL APPEND PROPERTY VOXBOX_ROUTINES ${name})

  if(VOXBOX_OCTAVE)
    add_library(${name}_octave MODULE ${sources})
    target_include_directories(${name}_octave PRIVATE ${VOXBOX_HEADER_DIRS} ${OCTAVE_INCLUDE_DIR}/.. ${OCTAVE_INCLUDE_DIR})
    target_compile_definitions(${name}_octave PRIVATE VOXBOX_MEX_ROUTINE=${name} ${VOXBOX_HOST_DEFINES_OCTAVE})
    target_link_directories(${name}_octave PRIVATE ${OCTAVE_LIB_DIR})
    target_link_libraries(${name}_octave PRIVATE voxbox octinterp octave)
    voxbox_export_only(${name}_octave mex_exports KEEP_LOADED)
    set_target_properties(${name}_octave PROPERTIES PREFIX "" OUTPUT_NAME ${name} SUFFIX ".mex"
                          LIBRARY_OUTPUT_DIRECTORY ${VOXBOX_OCTAVE_DIR})
    configure_file(${VOXBOX_ROOT}/hosts/octave/${name}.m ${VOXBOX_OCTAVE_DIR}/${name}.m COPYONLY)
  endif()

  if(Matlab_FOUND)
    matlab_add_mex(NAME ${name}_matlab SRC ${sources} OUTPUT_NAME ${name} LINK_TO voxbox)
    target_include_directories(${name}_matlab PRIVATE ${VOXBOX_HEADER_DIRS})
    target_compile_definitions(${name}_matlab PRIVATE VOXBOX_MEX_ROUTINE=${name} ${VOXBOX_HOST_DEFINES_MATLAB})
  endif()
endfunction()

# Cross builds (scripts/platforms.sh) may compile the test programs alone at a
# lower level, to build in less time; the library, the modules and the digest
# program keep flags.cmake's.
set(VOXBOX_TEST_OPTIMIZE_FLAGS "" CACHE STRING "Optimisation flags of the GoogleTest programs")

# voxbox_add_test(NAME SOURCES ... [LIBS ...] [LABELS ...]): a GoogleTest executable
# that may call modules through the embedded host.
function(voxbox_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${VOXBOX_TEST_OPTIMIZE_FLAGS})
  # lib/ too: unit tests reach the internals they test.
  target_include_directories(${name} PRIVATE ${VOXBOX_ROOT} ${VOXBOX_ROOT}/lib)
  target_link_libraries(${name} PRIVATE GTest::gtest_main embedded_host voxbox ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "unit;${T_LABELS}"
                       ENVIRONMENT "VOXBOX_EMBEDDED_MODULES=${VOXBOX_EMBEDDED_DIR}")
endfunction()

# voxbox_add_bench(NAME SOURCES ... [LIBS ...]): a Google Benchmark executable.
function(voxbox_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  # lib/ too: benchmarks time kernels as well as whole calls.
  target_include_directories(${name} PRIVATE ${VOXBOX_ROOT} ${VOXBOX_ROOT}/lib)
  target_link_libraries(${name} PRIVATE benchmark::benchmark embedded_host voxbox ${B_LIBS})
endfunction()
