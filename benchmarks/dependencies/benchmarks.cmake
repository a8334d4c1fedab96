kordo_add_benchmark(dependencies-region-maps SOURCES ${CMAKE_CURRENT_LIST_DIR}/RegionMapBenchmark.cpp)
