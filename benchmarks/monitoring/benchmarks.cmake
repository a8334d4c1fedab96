# The runtime finds the loader's path buffers by name; the tests' stand-in
# for the loader provides them.
if(TARGET kordo-test-loader-paths)
  kordo_add_benchmark(monitoring-notifications
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/MonitoringBenchmark.cpp)
  target_include_directories(monitoring-notifications PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
