kordo_add_test(hardware-host-info
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HostInfoTest.cpp
  LIBRARIES kordo-test-loader-paths
  LABELS hardware)
