kordo_add_test(lowlevel-environment-variable
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EnvironmentVariableTest.cpp
  LABELS lowlevel)
