kordo_add_test(dependencies-status-effects
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DataAccessStatusEffectsTest.cpp)
kordo_add_test(dependencies-registration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DataAccessRegistrationTest.cpp)
kordo_add_test(dependencies-oracle
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DependencyOracleTest.cpp
  LABELS stress)
kordo_add_test(dependencies-shapes
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DependencyShapesTest.cpp)
kordo_add_test(dependencies-oracle-soak
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DependencyOracleSoakTest.cpp
  LABELS soak)
