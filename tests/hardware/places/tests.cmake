kordo_add_test(hardware-places
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlacesTest.cpp
  LABELS hardware)
