kordo_add_test(scheduling-ready-queues
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReadyQueueTest.cpp
  LIBRARIES kordo-test-loader-paths
  LABELS scheduling)

kordo_add_test(scheduling-unsync-schedulers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UnsyncSchedulerTest.cpp
  LIBRARIES kordo-test-loader-paths
  LABELS scheduling)

kordo_add_test(scheduling-scheduler-stress
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SchedulerStressTest.cpp
  LIBRARIES kordo-test-loader-paths
  LABELS scheduling stress)

kordo_add_test(scheduling-sync-schedulers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SyncSchedulerTest.cpp
  LIBRARIES kordo-test-loader-paths
  LABELS scheduling)
