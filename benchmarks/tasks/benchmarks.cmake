# The runtime finds the loader's path buffers by name; the tests' stand-in
# for the loader provides them.
if(TARGET kordo-test-loader-paths)
  kordo_add_benchmark(tasks-empty-throughput
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TaskThroughputBenchmark.cpp)
  target_include_directories(tasks-empty-throughput PRIVATE ${CMAKE_SOURCE_DIR}/tests)

  # The same over the verbose back-end, which tasks-empty-throughput runs
  # in its rounds too.
  if(TARGET kordo-benchcore-verbose)
    kordo_add_benchmark(tasks-empty-throughput-verbose
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/TaskThroughputBenchmark.cpp
      CORE verbose)
    target_include_directories(tasks-empty-throughput-verbose PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(tasks-empty-throughput-verbose PRIVATE KORDO_BENCH_VERBOSE=1)
    add_dependencies(tasks-empty-throughput tasks-empty-throughput-verbose)
    target_compile_definitions(tasks-empty-throughput PRIVATE
      KORDO_BENCH_VERBOSE_BUILD="$<TARGET_FILE:tasks-empty-throughput-verbose>")
  endif()
endif()
