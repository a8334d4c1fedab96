kordo_add_test(dependencies-multidimensional
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MultidimensionalRegistrationTest.cpp
  CORE recording)
kordo_add_test(dependencies-oracle-sections
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DependencyOracleSectionsTest.cpp
  LABELS stress)
