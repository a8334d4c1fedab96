kordo_add_test(tasks-task
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TaskTest.cpp
  LABELS tasks)

kordo_add_test(tasks-task-info-manager
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TaskInfoManagerTest.cpp
  LABELS tasks stress)

kordo_add_test(tasks-add-task
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AddTaskTest.cpp
  LABELS tasks stress)
