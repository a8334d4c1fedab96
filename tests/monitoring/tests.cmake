# Label stress: under ThreadSanitizer types are registered from many
# threads at once.
kordo_add_test(monitoring-tasktype-statistics
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TasktypeStatisticsTest.cpp
  LABELS monitoring stress)

# Label stress: under ThreadSanitizer a tree of tasks folds on all threads
# at once.
kordo_add_test(monitoring-task-monitor
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TaskMonitorTest.cpp
  LABELS monitoring stress)

# Label stress: queries race with the CPUs' state changes.
kordo_add_test(monitoring-cpu-monitor
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CPUMonitorTest.cpp
  LABELS monitoring stress)

# The configuration is read once per process: the facade's tests run this
# helper, one process per case.
add_executable(monitoring-probe ${CMAKE_CURRENT_LIST_DIR}/MonitoringProbe.cpp)
target_include_directories(monitoring-probe PRIVATE ${KORDO_TESTS_DIR})
target_compile_options(monitoring-probe PRIVATE -UNDEBUG)
target_link_libraries(monitoring-probe PRIVATE kordo-testcore kordo-test-loader-paths)
set_target_properties(monitoring-probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/helpers)

kordo_add_test(monitoring
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MonitoringTest.cpp
  LABELS monitoring config)
add_dependencies(monitoring monitoring-probe)
target_compile_definitions(monitoring PRIVATE KORDO_MONITORING_PROBE="$<TARGET_FILE:monitoring-probe>")

# A C11 program against the public header.
add_executable(monitoring-c-header ${CMAKE_CURRENT_LIST_DIR}/MonitoringHeaderTest.c)
target_compile_options(monitoring-c-header PRIVATE -std=c11 -pedantic-errors)
target_link_libraries(monitoring-c-header PRIVATE kordo-testcore kordo-test-loader-paths)
set_target_properties(monitoring-c-header PROPERTIES LINKER_LANGUAGE CXX RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_test(NAME monitoring-c-header COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:monitoring-c-header>)
set_tests_properties(monitoring-c-header PROPERTIES LABELS "monitoring")

# Monitoring from the installed tree, as a new user turns it on.  It installs
# the tree and builds a program with the C compiler at test time: natively
# only (under emulation that compiler's programs are the target's).
if(KORDO_VARIANTS AND NOT KORDO_TESTS_EMULATED AND TARGET lumo-trace-checker)
  kordo_add_test(monitoring-installed
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/InstalledMonitoringTest.cpp
    LIBRARIES lumo-trace-checker
    LABELS monitoring no-emulation)
  target_compile_definitions(monitoring-installed PRIVATE
    CMAKE_COMMAND="${CMAKE_COMMAND}"
    KORDO_BUILD_DIR="${CMAKE_BINARY_DIR}"
    KORDO_INSTALL_PREFIX="${CMAKE_INSTALL_PREFIX}"
    KORDO_C_COMPILER="${CMAKE_C_COMPILER}"
    MONITORED_PROGRAM_SOURCE="${CMAKE_CURRENT_LIST_DIR}/monitored_program.c")
  add_dependencies(monitoring-installed ${KORDO_VARIANTS} kordo-installed kordo-main-wrapper lumo)
endif()
