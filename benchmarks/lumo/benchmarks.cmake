kordo_add_benchmark(lumo-emit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LumoBenchmark.cpp
  LIBRARIES lumo)
