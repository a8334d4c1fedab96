kordo_add_test(portability-target
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TargetTest.cpp)
