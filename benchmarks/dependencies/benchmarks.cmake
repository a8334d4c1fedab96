kordo_add_benchmark(dependencies-region-maps SOURCES ${CMAKE_CURRENT_LIST_DIR}/RegionMapBenchmark.cpp)
target_include_directories(dependencies-region-maps PRIVATE ${CMAKE_SOURCE_DIR}/tests)

# The same shapes as OpenMP tasks with depend clauses, side by side; the
# executor comes from the tests.
find_package(OpenMP REQUIRED COMPONENTS CXX)
kordo_add_benchmark(dependencies-engine
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DependencyEngineBenchmark.cpp
  LIBRARIES OpenMP::OpenMP_CXX)
target_include_directories(dependencies-engine PRIVATE ${CMAKE_SOURCE_DIR}/tests)

# A sum reduction as runtime tasks and as OpenMP task_reduction/in_reduction
# tasks, side by side; the runtime finds the loader's path buffers through
# the tests' stand-in.
if(TARGET kordo-test-loader-paths)
  kordo_add_benchmark(dependencies-reduction
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReductionBenchmark.cpp
    LIBRARIES OpenMP::OpenMP_CXX kordo-test-loader-paths)
endif()
