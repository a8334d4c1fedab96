# The cost programs (benchmarks/suite/cost.sh runs them): instructions per
# task counted with callgrind, the cost of each further access, and the
# memory and page faults of live tasks, each beside a peer.  They share the
# suite's kernels library (SuiteKernels: suite_empty, suite_alloc) and are
# built with the rest of the tree so that they cannot rot; only a smoke run
# is a test.
set(KORDO_COST_DIR ${CMAKE_CURRENT_LIST_DIR})
set(KORDO_COST_OUTPUT_DIR ${CMAKE_BINARY_DIR}/benchmarks/cost)

function(kordo_add_cost_program name)
  cmake_parse_arguments(C "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${C_SOURCES} ${KORDO_COST_DIR}/CostDriver.c)
  target_include_directories(${name} PRIVATE ${KORDO_COST_DIR})
  target_link_libraries(${name} PRIVATE kordo-suite-kernels ${C_LIBRARIES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KORDO_COST_OUTPUT_DIR})
endfunction()

# This runtime as a program of the model: the main-wrapper object and the
# loader.  cost.sh builds the same source against the installation.
kordo_add_cost_program(cost-kordo SOURCES ${KORDO_COST_DIR}/CostKordo.c)
target_include_directories(cost-kordo PRIVATE ${PROJECT_SOURCE_DIR}/include)
kordo_link_entry_object(cost-kordo kordo-main-wrapper)
if(TARGET kordo-optimized-regions)
  add_dependencies(cost-kordo kordo-optimized-regions)
endif()

find_package(OpenMP REQUIRED COMPONENTS C)
kordo_add_cost_program(cost-gomp SOURCES ${KORDO_COST_DIR}/CostOmp.c LIBRARIES OpenMP::OpenMP_C)

find_package(TBB CONFIG QUIET)
if(TBB_FOUND)
  kordo_add_cost_program(cost-tbb SOURCES ${KORDO_COST_DIR}/CostTbb.cpp LIBRARIES TBB::tbb)
endif()

# Every scenario of every program once with a few tasks and no callgrind:
# proves that the programs start, run and end.
if(KORDO_BUILD_TESTS AND NOT CMAKE_CROSSCOMPILING AND TARGET kordo-optimized-regions)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME benchmark-cost-smoke
    COMMAND ${Python3_EXECUTABLE} ${KORDO_COST_DIR}/cost.py --smoke --bin-dir ${KORDO_COST_OUTPUT_DIR})
  set_tests_properties(benchmark-cost-smoke PROPERTIES
    LABELS "benchmark-smoke;no-emulation" TIMEOUT 120)
endif()
