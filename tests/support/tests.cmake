kordo_add_test(support-death-tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeathTestTest.cpp)
