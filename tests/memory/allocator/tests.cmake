kordo_add_test(memory-block-pool
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BlockPoolTest.cpp
  LABELS memory)
kordo_add_test(memory-block-pool-stress
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BlockPoolStressTest.cpp
  LABELS memory stress)
