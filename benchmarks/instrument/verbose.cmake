if(TARGET kordo-benchcore-verbose AND TARGET kordo-test-loader-paths)
  kordo_add_benchmark(instrument-verbose-log-lines
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/VerboseLogBenchmark.cpp
    CORE verbose)
endif()
