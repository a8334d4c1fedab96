# The broadcaster over a cluster of three mock devices (MockDevices.hpp),
# through the distributed interface and the real runtime.
kordo_add_test(hardware-device-broadcaster
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BroadcasterTest.cpp
  LABELS hardware stress)
