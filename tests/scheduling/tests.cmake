kordo_add_test(scheduling-ready-queues
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReadyQueueTest.cpp
  LIBRARIES kordo-test-loader-paths
  LABELS scheduling)
