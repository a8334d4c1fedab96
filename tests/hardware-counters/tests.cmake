kordo_add_test(hardware-counters-names
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SupportedHardwareCountersTest.cpp
  LABELS hardware-counters)

# The configuration is read once per process: the facade's tests run this
# helper, one process per case.
add_executable(hardware-counters-probe ${CMAKE_CURRENT_LIST_DIR}/HardwareCountersProbe.cpp)
target_include_directories(hardware-counters-probe PRIVATE ${KORDO_TESTS_DIR})
target_link_libraries(hardware-counters-probe PRIVATE kordo-testcore kordo-test-loader-paths)
set_target_properties(hardware-counters-probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/helpers)

# Label stress: under ThreadSanitizer the runs check that the workers' reads
# of the facade's state are ordered after start-up's writes and before
# shutdown's.
kordo_add_test(hardware-counters
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HardwareCountersTest.cpp
  LABELS hardware-counters config stress)
add_dependencies(hardware-counters hardware-counters-probe)
target_compile_definitions(hardware-counters PRIVATE KORDO_HARDWARE_COUNTERS_PROBE="$<TARGET_FILE:hardware-counters-probe>")
