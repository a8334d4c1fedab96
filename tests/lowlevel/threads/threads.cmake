kordo_add_test(lowlevel-threads-kernel-level-thread
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/KernelLevelThreadTest.cpp
  LABELS lowlevel stress)
kordo_add_test(lowlevel-threads-external-thread
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExternalThreadTest.cpp
  LABELS lowlevel stress)
kordo_add_test(lowlevel-threads-hooks
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ThreadHooksTest.cpp
  CORE recording
  LABELS lowlevel)
