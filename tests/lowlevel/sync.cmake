kordo_add_test(lowlevel-condition-variable
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConditionVariableTest.cpp
  LABELS lowlevel stress)
kordo_add_test(lowlevel-delegation-lock
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DelegationLockTest.cpp
  LABELS lowlevel stress)
kordo_add_test(lowlevel-spsc-queue
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SPSCQueueTest.cpp
  LABELS lowlevel stress)
