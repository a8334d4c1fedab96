kordo_add_test(memory-device-allocators
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SimpleAllocatorTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PoolSizingTest.cpp
  LABELS memory fpga)
