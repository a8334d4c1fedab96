# A sum reduction as runtime tasks and as OpenMP task_reduction/in_reduction
# tasks, side by side; the runtime finds the loader's path buffers through
# the tests' stand-in.
find_package(OpenMP REQUIRED COMPONENTS CXX)
if(TARGET kordo-test-loader-paths)
  kordo_add_benchmark(dependencies-reduction
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReductionBenchmark.cpp
    LIBRARIES OpenMP::OpenMP_CXX)
  target_include_directories(dependencies-reduction PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
