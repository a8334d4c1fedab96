# liblumo: the tests drive the library through its C interface only.
set(LUMO_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})

add_library(lumo-test-support STATIC
  ${LUMO_TEST_DIR}/support/Child.cpp
  ${LUMO_TEST_DIR}/support/TraceReader.cpp)
target_include_directories(lumo-test-support PUBLIC ${KORDO_TESTS_DIR})
target_link_libraries(lumo-test-support PUBLIC lumo GTest::gtest)
find_package(nlohmann_json 3.11 REQUIRED)
target_link_libraries(lumo-test-support PUBLIC nlohmann_json::nlohmann_json)

kordo_add_test(lumo-event
  SOURCES ${LUMO_TEST_DIR}/EventTest.cpp
  LIBRARIES lumo-test-support
  LABELS lumo)

kordo_add_test(lumo-stream
  SOURCES ${LUMO_TEST_DIR}/StreamTest.cpp
  LIBRARIES lumo-test-support
  LABELS lumo)
target_compile_definitions(lumo-stream PRIVATE LUMO_TEST_DATA_DIR="${LUMO_TEST_DIR}/data")

kordo_add_test(lumo-lifecycle
  SOURCES ${LUMO_TEST_DIR}/LifecycleTest.cpp
  LIBRARIES lumo-test-support
  LABELS lumo)

kordo_add_test(lumo-metadata
  SOURCES ${LUMO_TEST_DIR}/MetadataTest.cpp
  LIBRARIES lumo-test-support
  LABELS lumo)

kordo_add_test(lumo-misuse
  SOURCES ${LUMO_TEST_DIR}/MisuseTest.cpp
  LIBRARIES lumo-test-support
  LABELS lumo)

kordo_add_test(lumo-exports
  SOURCES ${LUMO_TEST_DIR}/ExportsTest.cpp
  LABELS lumo)
target_compile_definitions(lumo-exports PRIVATE LUMO_LIBRARY_PATH="$<TARGET_FILE:lumo>")
add_dependencies(lumo-exports lumo)

kordo_add_test(lumo-many-threads
  SOURCES ${LUMO_TEST_DIR}/StressTest.cpp
  LIBRARIES lumo-test-support
  LABELS lumo stress)

# A traced program that the test installs set-user-id.
add_executable(lumo-setuid-program ${LUMO_TEST_DIR}/setuid_program.c)
set_target_properties(lumo-setuid-program PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(lumo-setuid-program PRIVATE lumo)

kordo_add_test(lumo-set-user-id
  SOURCES ${LUMO_TEST_DIR}/SetUserIdTest.cpp
  LABELS lumo)
target_compile_definitions(lumo-set-user-id PRIVATE LUMO_SETUID_PROGRAM="$<TARGET_FILE:lumo-setuid-program>")
add_dependencies(lumo-set-user-id lumo-setuid-program)

# The C test: a traced program compiled as C against <lumo.h>.
add_executable(lumo-traced-program ${LUMO_TEST_DIR}/traced_program.c)
set_target_properties(lumo-traced-program PROPERTIES
  C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_compile_options(lumo-traced-program PRIVATE -Wpedantic)
target_link_libraries(lumo-traced-program PRIVATE lumo Threads::Threads)

kordo_add_test(lumo-traced-program-test
  SOURCES ${LUMO_TEST_DIR}/TracedProgramTest.cpp
  LIBRARIES lumo-test-support
  LABELS lumo stress)
target_compile_definitions(lumo-traced-program-test PRIVATE LUMO_TRACED_PROGRAM="$<TARGET_FILE:lumo-traced-program>")
add_dependencies(lumo-traced-program-test lumo-traced-program)

# The attribute setters' input: dotted keys and JSON texts.
kordo_add_fuzz_target(lumo-attribute-fuzz
  SOURCES ${LUMO_TEST_DIR}/fuzz/AttributeFuzz.cpp
  LIBRARIES lumo-internal
  CORPUS ${LUMO_TEST_DIR}/fuzz/attribute-corpus)
