add_executable(startup-probe ${CMAKE_CURRENT_LIST_DIR}/StartupProbe.cpp)
target_include_directories(startup-probe PRIVATE ${KORDO_TESTS_DIR})
target_link_libraries(startup-probe PRIVATE kordo-testcore-recording kordo-test-loader-paths)
set_target_properties(startup-probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/helpers)

kordo_add_test(system-startup
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StartupTest.cpp
  LABELS system stress)
add_dependencies(system-startup startup-probe)
target_compile_definitions(system-startup PRIVATE KORDO_STARTUP_PROBE="$<TARGET_FILE:startup-probe>")

kordo_add_test(system-runtime-info
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RuntimeInfoTest.cpp
  LABELS system stress)

kordo_add_test(system-blocking
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BlockingTest.cpp
  LABELS system stress
  TIMEOUT 600)

kordo_add_test(system-blocking-ring
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BlockingRingTest.cpp
  LABELS system stress
  TIMEOUT 900)
if(KORDO_TESTS_EMULATED)
  # 10,000 blocked workers with the default 8 MiB stacks exceed a 32-bit
  # address space.
  set_tests_properties(system-blocking-ring PROPERTIES
    ENVIRONMENT "KORDO_CONFIG_OVERRIDE=misc.stack_size=128K")
endif()

# The tracking points over recording stand-ins of the hardware counters and
# monitoring, whose calls join the recording back-end's hooks in one list.
kordo_add_test(system-tracking-points
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TrackingPointsTest.cpp
  CORE recording
  LABELS system instrument)

# A whole run with monitoring on, over the debug objects (the debug
# variant's): every monitoring figure returns to 0.  Label stress: under
# ThreadSanitizer the notifications of tasks that move between threads
# (blocked, unblocked, waiting for a deadline) are checked for races.
add_executable(monitored-run-probe ${CMAKE_CURRENT_LIST_DIR}/MonitoredRunProbe.cpp)
target_include_directories(monitored-run-probe PRIVATE ${KORDO_TESTS_DIR})
target_link_libraries(monitored-run-probe PRIVATE kordo-testcore kordo-test-loader-paths)
set_target_properties(monitored-run-probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/helpers)

kordo_add_test(system-monitored-run
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MonitoredRunTest.cpp
  LABELS system monitoring stress)
add_dependencies(system-monitored-run monitored-run-probe)
target_compile_definitions(system-monitored-run PRIVATE KORDO_MONITORED_RUN_PROBE="$<TARGET_FILE:monitored-run-probe>")
