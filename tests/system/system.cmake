kordo_add_test(system-small-families
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SmallFamiliesTest.cpp
  LABELS system)

kordo_add_test(system-zolt
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ZOLTTest.cpp
  LABELS system stress)
