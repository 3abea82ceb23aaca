# Build rules shared by the seven routines: one set of sources becomes a module
# for the embedded host (tests, fuzzing, benchmarks), a GNU Octave MEX file in
# build/toolbox, and a MATLAB MEX file when MATLAB is present.

set(TOOLBOX_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
get_filename_component(TOOLBOX_ROOT ${TOOLBOX_ROOT} ABSOLUTE)
set(TOOLBOX_EMBEDDED_DIR ${CMAKE_BINARY_DIR}/embedded)
set(TOOLBOX_OCTAVE_DIR ${CMAKE_BINARY_DIR}/toolbox)

if(TOOLBOX_OPENMP)
  find_package(OpenMP)
endif()

# GNU Octave: the real host. Off in sanitizer and fuzz builds.
set(_octave_default ON)
if(TOOLBOX_SANITIZE OR TOOLBOX_FUZZ)
  set(_octave_default OFF)
endif()
option(TOOLBOX_OCTAVE "Build the GNU Octave MEX files" ${_octave_default})
if(TOOLBOX_OCTAVE)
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
    set(TOOLBOX_OCTAVE OFF)
  endif()
endif()

# MATLAB, when installed (it is not on the project's machines).
find_package(Matlab QUIET COMPONENTS MX_LIBRARY)

find_package(benchmark QUIET)
set(TOOLBOX_BENCH_ENABLED OFF)
if(benchmark_FOUND AND NOT TOOLBOX_SANITIZE AND NOT TOOLBOX_FUZZ)
  set(TOOLBOX_BENCH_ENABLED ON)
endif()

set_property(GLOBAL PROPERTY TOOLBOX_ROUTINES "")

# toolbox_add_routine(NAME SOURCES gateway.cpp ... [LIBS kernels ...] [OPENMP])
function(toolbox_add_routine name)
  cmake_parse_arguments(R "OPENMP" "" "SOURCES;LIBS" ${ARGN})
  set(sources ${R_SOURCES} ${TOOLBOX_ROOT}/host/gateway.cpp)
  set(exports -Wl,--version-script=${TOOLBOX_ROOT}/cmake/mex_exports.map)

  add_library(${name}_embedded MODULE ${sources})
  target_include_directories(${name}_embedded PRIVATE ${TOOLBOX_ROOT})
  target_link_libraries(${name}_embedded PRIVATE embedded_host ${R_LIBS})
  target_link_options(${name}_embedded PRIVATE ${exports})
  set_target_properties(${name}_embedded PROPERTIES PREFIX "" OUTPUT_NAME ${name} SUFFIX ".so"
                        LIBRARY_OUTPUT_DIRECTORY ${TOOLBOX_EMBEDDED_DIR})
  if(R_OPENMP AND OpenMP_CXX_FOUND)
    target_link_libraries(${name}_embedded PRIVATE OpenMP::OpenMP_CXX)
  endif()
  set_property(GLOBAL APPEND PROPERTY TOOLBOX_ROUTINES ${name})

  if(TOOLBOX_OCTAVE)
    add_library(${name}_octave MODULE ${sources})
    target_include_directories(${name}_octave PRIVATE ${TOOLBOX_ROOT} ${OCTAVE_INCLUDE_DIR}/.. ${OCTAVE_INCLUDE_DIR})
    target_compile_definitions(${name}_octave PRIVATE TOOLBOX_REAL_HOST)
    target_link_directories(${name}_octave PRIVATE ${OCTAVE_LIB_DIR})
    target_link_libraries(${name}_octave PRIVATE ${R_LIBS} octinterp octave)
    target_link_options(${name}_octave PRIVATE ${exports})
    set_target_properties(${name}_octave PROPERTIES PREFIX "" OUTPUT_NAME ${name} SUFFIX ".mex"
                          LIBRARY_OUTPUT_DIRECTORY ${TOOLBOX_OCTAVE_DIR})
    if(R_OPENMP AND OpenMP_CXX_FOUND)
      target_link_libraries(${name}_octave PRIVATE OpenMP::OpenMP_CXX)
    endif()
    if(EXISTS ${TOOLBOX_ROOT}/toolbox/${name}.m)
      configure_file(${TOOLBOX_ROOT}/toolbox/${name}.m ${TOOLBOX_OCTAVE_DIR}/${name}.m COPYONLY)
    endif()
  endif()

  if(Matlab_FOUND)
    matlab_add_mex(NAME ${name}_matlab SRC ${sources} OUTPUT_NAME ${name} LINK_TO ${R_LIBS})
    target_include_directories(${name}_matlab PRIVATE ${TOOLBOX_ROOT})
    target_compile_definitions(${name}_matlab PRIVATE TOOLBOX_REAL_HOST)
    if(R_OPENMP AND OpenMP_CXX_FOUND)
      target_link_libraries(${name}_matlab OpenMP::OpenMP_CXX)
    endif()
  endif()
endfunction()

# toolbox_add_kernels(NAME SOURCES ...): a static library of host-free kernels.
function(toolbox_add_kernels name)
  cmake_parse_arguments(K "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${K_SOURCES})
  target_include_directories(${name} PUBLIC ${TOOLBOX_ROOT})
  if(K_LIBS)
    target_link_libraries(${name} PUBLIC ${K_LIBS})
  endif()
endfunction()

# toolbox_add_test(NAME SOURCES ... [LIBS ...] [LABELS ...]): a GoogleTest executable
# that may call modules through the embedded host.
function(toolbox_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${TOOLBOX_ROOT})
  target_link_libraries(${name} PRIVATE GTest::gtest_main embedded_host ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "unit;${T_LABELS}"
                       ENVIRONMENT "TOOLBOX_EMBEDDED_MODULES=${TOOLBOX_EMBEDDED_DIR}")
endfunction()

# toolbox_add_bench(NAME SOURCES ... [LIBS ...]): a Google Benchmark executable.
function(toolbox_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_include_directories(${name} PRIVATE ${TOOLBOX_ROOT})
  target_link_libraries(${name} PRIVATE benchmark::benchmark embedded_host ${B_LIBS})
endfunction()
