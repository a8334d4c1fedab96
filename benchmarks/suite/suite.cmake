# The comparison suite (benchmarks/suite/run.sh runs it): one program per
# system, all over the same kernels.  The kernels and the driver are one
# static library built once by the build's C compiler, so every program,
# the one built by clang included, runs the same machine code in its tasks.
# The programs are built with the rest of the tree so that they cannot rot;
# only the smoke run of the driver is a test.
set(KORDO_SUITE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(KORDO_SUITE_OUTPUT_DIR ${CMAKE_BINARY_DIR}/benchmarks/suite)

add_library(kordo-suite-kernels STATIC
  ${KORDO_SUITE_DIR}/SuiteKernels.c
  ${KORDO_SUITE_DIR}/SuiteDriver.c)
target_include_directories(kordo-suite-kernels PUBLIC ${KORDO_SUITE_DIR})
target_link_libraries(kordo-suite-kernels PUBLIC m)

function(kordo_add_suite_program name)
  cmake_parse_arguments(S "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${S_SOURCES})
  target_link_libraries(${name} PRIVATE kordo-suite-kernels ${S_LIBRARIES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KORDO_SUITE_OUTPUT_DIR})
endfunction()

kordo_add_suite_program(suite-serial SOURCES ${KORDO_SUITE_DIR}/SerialSuite.c)

# This runtime, as a program of the model is linked: the main-wrapper object
# and the loader.
kordo_add_suite_program(suite-kordo SOURCES ${KORDO_SUITE_DIR}/KordoSuite.c)
target_include_directories(suite-kordo PRIVATE ${PROJECT_SOURCE_DIR}/include)
kordo_link_entry_object(suite-kordo kordo-main-wrapper)
# The loader opens the optimised variant at start-up.
if(TARGET kordo-optimized-regions)
  add_dependencies(suite-kordo kordo-optimized-regions)
endif()

find_package(OpenMP REQUIRED COMPONENTS C)
kordo_add_suite_program(suite-gomp SOURCES ${KORDO_SUITE_DIR}/OmpSuite.c LIBRARIES OpenMP::OpenMP_C)

find_package(TBB CONFIG QUIET)
if(TBB_FOUND)
  kordo_add_suite_program(suite-tbb SOURCES ${KORDO_SUITE_DIR}/TbbSuite.cpp LIBRARIES TBB::tbb)
else()
  message(STATUS "benchmarks/suite: no TBB (libtbb-dev); the suite runs without it")
endif()

# LLVM's OpenMP runtime needs clang: the same source, compiled and linked by
# clang against the kernels library.
# A sanitizer build would hand clang objects instrumented for GCC's runtime.
find_program(KORDO_SUITE_CLANG NAMES clang clang-14)
if(KORDO_SUITE_CLANG AND NOT CMAKE_CROSSCOMPILING AND KORDO_SANITIZE STREQUAL "")
  string(TOUPPER "${CMAKE_BUILD_TYPE}" suite_build_type)
  separate_arguments(suite_clang_flags UNIX_COMMAND "${CMAKE_C_FLAGS_${suite_build_type}}")
  set(suite_llvm_omp ${KORDO_SUITE_OUTPUT_DIR}/suite-llvm-omp)
  add_custom_command(OUTPUT ${suite_llvm_omp}
    COMMAND ${KORDO_SUITE_CLANG} ${suite_clang_flags} -std=c11 -Wall -Wextra -Werror -fopenmp=libomp
      -I${KORDO_SUITE_DIR} ${KORDO_SUITE_DIR}/OmpSuite.c $<TARGET_FILE:kordo-suite-kernels> -lm
      -o ${suite_llvm_omp}
    DEPENDS ${KORDO_SUITE_DIR}/OmpSuite.c ${KORDO_SUITE_DIR}/SuiteDriver.h ${KORDO_SUITE_DIR}/SuiteKernels.h kordo-suite-kernels
    COMMENT "Building suite-llvm-omp with clang and libomp"
    VERBATIM)
  add_custom_target(suite-llvm-omp ALL DEPENDS ${suite_llvm_omp})
else()
  message(STATUS "benchmarks/suite: no clang (or a cross or sanitizer build); the suite runs without LLVM's OpenMP")
endif()

add_custom_target(suite-programs)
add_dependencies(suite-programs suite-serial suite-kordo suite-gomp)
foreach(optional suite-tbb suite-llvm-omp)
  if(TARGET ${optional})
    add_dependencies(suite-programs ${optional})
  endif()
endforeach()

# A few tasks of every scenario on every system, checksums compared: proves
# that the programs start, run and agree, in seconds.  The runtime's program
# needs the optimised variant beside the loader.
if(KORDO_BUILD_TESTS AND NOT CMAKE_CROSSCOMPILING AND TARGET kordo-optimized-regions)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME benchmark-suite-smoke
    COMMAND ${Python3_EXECUTABLE} ${KORDO_SUITE_DIR}/suite.py --smoke --bin-dir ${KORDO_SUITE_OUTPUT_DIR})
  set_tests_properties(benchmark-suite-smoke PROPERTIES
    LABELS "benchmark-smoke;no-emulation" TIMEOUT 120)
endif()

# One creator over the throttle's allowance on one CPU: the throttle's own
# service, a task that sleeps and resumes on its thread, comes back to the
# ready queue and must be left to that thread, never run in the creator's
# place (the debug variant's assertion, or a hang in the optimised one).
if(KORDO_BUILD_TESTS AND NOT CMAKE_CROSSCOMPILING AND TARGET kordo-debug-regions)
  add_test(NAME tasks-throttle-one-cpu
    COMMAND sh -c "cpu=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//'); exec taskset -c \"$cpu\" \"$0\" empty 200000 1 1 3"
      ${KORDO_SUITE_OUTPUT_DIR}/suite-kordo)
  set_tests_properties(tasks-throttle-one-cpu PROPERTIES
    ENVIRONMENT "KORDO_CONFIG_OVERRIDE=throttle.enabled=true,throttle.tasks=1000,version.debug=true"
    LABELS "tasks;no-emulation" TIMEOUT 120)
endif()
