kordo_add_test(executors-cpu-manager
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CPUManagerTest.cpp
  LIBRARIES kordo-test-loader-paths
  LABELS executors)
