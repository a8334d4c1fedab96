kordo_add_test(system-debug-api
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DebugAPITest.cpp
  LABELS system)

# The same binary under a restricted CPU set.
find_program(KORDO_TASKSET taskset)
cmake_host_system_information(RESULT KORDO_HOST_CPUS QUERY NUMBER_OF_LOGICAL_CORES)
if(KORDO_TASKSET AND KORDO_HOST_CPUS GREATER 2)
  add_test(NAME system-debug-api-taskset
    COMMAND ${KORDO_TASKSET} -c 1,2 ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:system-debug-api>)
  set_tests_properties(system-debug-api-taskset PROPERTIES
    LABELS system ENVIRONMENT KORDO_TEST_EXPECTED_CPUS=1,2)
endif()
