kordo_add_benchmark(lowlevel-locks SOURCES ${CMAKE_CURRENT_LIST_DIR}/LocksBenchmark.cpp)

# One lock contended by a thread pinned to each CPU while other busy threads
# share some of those CPUs: first-come-first-served against any-running-taker.
kordo_add_benchmark(lowlevel-lock-hand-over SOURCES ${CMAKE_CURRENT_LIST_DIR}/LockHandOverBenchmark.cpp)
