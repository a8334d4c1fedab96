kordo_add_test(emulation-death-tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeathTestTest.cpp)
