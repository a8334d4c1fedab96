# The checker of the emulator's output (the visualiser traces of a trace
# directory), built from the file formats alone: a library for the tests
# and the program lumo-vistel-check, which later emulator tests and CI run
# on every output.
set(LUMO_VISTEL_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})

add_library(lumo-vistel-checker STATIC ${LUMO_VISTEL_TEST_DIR}/VistelCheck.cpp)
target_include_directories(lumo-vistel-checker PUBLIC ${KORDO_TESTS_DIR})

add_executable(lumo-vistel-check ${LUMO_VISTEL_TEST_DIR}/VistelCheckMain.cpp)
target_link_libraries(lumo-vistel-check PRIVATE lumo-vistel-checker)
set_target_properties(lumo-vistel-check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

kordo_add_test(lumo-vistel-check-test
  SOURCES ${LUMO_VISTEL_TEST_DIR}/VistelCheckTest.cpp
  LIBRARIES lumo-vistel-checker
  LABELS lumo-emu)
target_compile_definitions(lumo-vistel-check-test PRIVATE LUMO_VISTEL_CHECK="$<TARGET_FILE:lumo-vistel-check>")
add_dependencies(lumo-vistel-check-test lumo-vistel-check)
