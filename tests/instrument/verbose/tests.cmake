# The verbose back-end, over the test core built with it.
kordo_add_test(instrument-verbose-hooks
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VerboseHookTextTest.cpp
  CORE verbose
  LABELS instrument)

kordo_add_test(instrument-verbose-log
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VerboseLogTest.cpp
  CORE verbose
  LABELS instrument)

kordo_add_test(instrument-verbose-every-hook
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VerboseEveryHookTest.cpp
  CORE verbose
  LABELS instrument)

kordo_add_test(instrument-verbose-contexts
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VerboseContextTest.cpp
  CORE verbose
  LABELS instrument)

# One process per configuration.
add_executable(verbose-probe ${CMAKE_CURRENT_LIST_DIR}/VerboseProbe.cpp)
target_include_directories(verbose-probe PRIVATE ${KORDO_TESTS_DIR})
target_link_libraries(verbose-probe PRIVATE kordo-testcore-verbose kordo-test-loader-paths)
set_target_properties(verbose-probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/helpers)

kordo_add_test(instrument-verbose-options
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VerboseProbeTest.cpp
  CORE verbose
  LABELS instrument)
add_dependencies(instrument-verbose-options verbose-probe)
target_compile_definitions(instrument-verbose-options PRIVATE KORDO_VERBOSE_PROBE="$<TARGET_FILE:verbose-probe>")

# A program of the model behind the build tree's loader, on the verbose
# variants.
if(KORDO_BUILD_VARIANTS)
  add_executable(verbose-program ${CMAKE_CURRENT_LIST_DIR}/VerboseProgram.c)
  target_include_directories(verbose-program PRIVATE ${PROJECT_SOURCE_DIR}/include)
  set_target_properties(verbose-program PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/helpers)
  kordo_link_entry_object(verbose-program kordo-main-wrapper)

  kordo_add_test(instrument-verbose-program
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/VerboseProgramTest.cpp
    LABELS instrument)
  add_dependencies(instrument-verbose-program verbose-program kordo-optimized-regions-verbose kordo-debug-regions-verbose)
  target_compile_definitions(instrument-verbose-program PRIVATE VERBOSE_PROGRAM="$<TARGET_FILE:verbose-program>")
endif()

kordo_add_test(instrument-verbose-stress
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VerboseStressTest.cpp
  CORE verbose
  LABELS instrument stress)
