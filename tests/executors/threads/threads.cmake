kordo_add_test(executors-task-finalization
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TaskFinalizationTest.cpp
  LABELS tasks stress)
