kordo_add_test(dependencies-lint-hooks
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MultidimensionalLintAPITest.cpp
  CORE recording)
