kordo_add_test(executors-cpu-manager
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CPUManagerTest.cpp
  LIBRARIES kordo-test-loader-paths
  LABELS executors)

# Not sized for the emulated 32-bit process: real worker threads with the
# default 8 MiB stacks toggled thousands of times.
kordo_add_test(executors-cpu-activation-stress
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ActivationStressTest.cpp
  LIBRARIES kordo-test-loader-paths
  LABELS executors stress no-emulation
  SERIAL)

# The same binary under a restricted CPU set, on the real topology.
find_program(KORDO_TASKSET taskset)
cmake_host_system_information(RESULT KORDO_HOST_CPUS QUERY NUMBER_OF_LOGICAL_CORES)
if(KORDO_TASKSET AND KORDO_HOST_CPUS GREATER 2)
  add_test(NAME executors-cpu-manager-taskset
    COMMAND ${KORDO_TASKSET} -c 1,2 ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:executors-cpu-manager> --gtest_filter=CPUManagerRealHost.*)
  set_tests_properties(executors-cpu-manager-taskset PROPERTIES
    LABELS executors ENVIRONMENT KORDO_TEST_EXPECTED_CPU_LIST=1-2)
endif()

kordo_add_test(executors-cpu-shutdown-report
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CPUShutdownReportTest.cpp
  CORE recording
  LABELS executors stress
  SERIAL)

kordo_add_test(executors-worker-threads
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WorkerThreadTest.cpp
  LABELS executors stress
  TIMEOUT 600)

kordo_add_test(executors-worker-hooks
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WorkerHooksTest.cpp
  LABELS executors stress
  CORE recording)

kordo_add_test(executors-cpu-activation-runtime
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ActivationRuntimeTest.cpp
  LABELS executors stress)

kordo_add_test(executors-idle-set-stress
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/IdleSetStressTest.cpp
  LIBRARIES kordo-test-loader-paths
  LABELS executors stress
  SERIAL)
