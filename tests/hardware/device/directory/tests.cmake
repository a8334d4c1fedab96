# The device directory and its interval map.
kordo_add_test(hardware-device-interval-map
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/IntervalMapTest.cpp
  LABELS hardware)
kordo_add_test(hardware-device-directory
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeviceDirectoryTest.cpp
  LABELS hardware)
