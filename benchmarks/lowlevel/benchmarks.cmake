kordo_add_benchmark(lowlevel-locks SOURCES ${CMAKE_CURRENT_LIST_DIR}/LocksBenchmark.cpp)
