kordo_add_test(hardware-counters-rapl
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RAPLHardwareCountersTest.cpp
  LABELS hardware-counters)
