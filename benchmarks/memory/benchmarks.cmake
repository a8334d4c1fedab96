kordo_add_benchmark(memory-allocator-benchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MemoryAllocatorBenchmark.cpp)
