kordo_add_test(executors-cpu-manager
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CPUManagerTest.cpp
  LIBRARIES kordo-test-loader-paths
  LABELS executors)

kordo_add_test(executors-cpu-activation-stress
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ActivationStressTest.cpp
  LIBRARIES kordo-test-loader-paths
  LABELS executors stress)
