kordo_add_test(dependencies-status-effects
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DataAccessStatusEffectsTest.cpp)
kordo_add_test(dependencies-registration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DataAccessRegistrationTest.cpp)
kordo_add_test(dependencies-oracle
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DependencyOracleTest.cpp
  LABELS stress)
kordo_add_test(dependencies-shapes
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DependencyShapesTest.cpp)
# Skipped unless ORACLE_SOAK_SECONDS is set: CI's sanitizer stages run it on
# fresh seeds through run-oracle-soak.sh (scripts/test.sh).
kordo_add_test(dependencies-oracle-soak
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DependencyOracleSoakTest.cpp
  LABELS soak)

# A C11 program against the public header, linked with the runtime.
add_executable(dependencies-c-interface ${CMAKE_CURRENT_LIST_DIR}/DependenciesHeaderTest.c)
target_compile_options(dependencies-c-interface PRIVATE -std=c11 -pedantic-errors)
target_link_libraries(dependencies-c-interface PRIVATE kordo-testcore kordo-test-loader-paths)
set_target_properties(dependencies-c-interface PROPERTIES LINKER_LANGUAGE CXX RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_test(NAME dependencies-c-interface COMMAND dependencies-c-interface)
kordo_add_test(dependencies-runtime-integration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RuntimeIntegrationTest.cpp
  LABELS stress)
kordo_add_test(dependencies-early-release
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EarlyReleaseTest.cpp)
kordo_add_test(dependencies-commutative-scoreboard
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CommutativeScoreboardTest.cpp)
kordo_add_test(dependencies-commutative-ordering
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CommutativeOrderingTest.cpp)
kordo_add_test(dependencies-oracle-commutative
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DependencyOracleCommutativeTest.cpp
  LABELS stress)
kordo_add_test(dependencies-commutative-stress
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CommutativeStressTest.cpp
  LABELS stress)
# Strong commutative parents waiting for commutative children, through the
# runtime with real workers.
kordo_add_test(dependencies-commutative-runtime
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CommutativeRuntimeTest.cpp
  LABELS stress)
kordo_add_test(dependencies-oracle-all-kinds
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DependencyOracleAllKindsTest.cpp
  LABELS stress)
