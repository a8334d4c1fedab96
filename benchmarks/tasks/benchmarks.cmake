# The runtime finds the loader's path buffers by name; the tests' stand-in
# for the loader provides them.
if(TARGET kordo-test-loader-paths)
  kordo_add_benchmark(tasks-empty-throughput
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TaskThroughputBenchmark.cpp)
  target_include_directories(tasks-empty-throughput PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
