kordo_add_test(tasks-task
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TaskTest.cpp
  LABELS tasks)
