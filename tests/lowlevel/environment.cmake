kordo_add_test(lowlevel-environment-variable
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EnvironmentVariableTest.cpp
  LABELS lowlevel)
target_compile_definitions(lowlevel-environment-variable PRIVATE KORDO_SOURCE_ROOT="${PROJECT_SOURCE_DIR}")
