# The emulator's input layer.  Its tests write traces with the test writer
# (tests/lumo/support/TraceWriter), which needs nothing of liblumo; only the
# cross-check writes a trace through liblumo.
set(LUMO_EMU_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})

add_library(lumo-trace-writer STATIC ${LUMO_EMU_TEST_DIR}/../support/TraceWriter.cpp)
target_include_directories(lumo-trace-writer PUBLIC ${KORDO_TESTS_DIR})
target_link_libraries(lumo-trace-writer PUBLIC nlohmann_json::nlohmann_json)

kordo_add_test(lumo-emu-reader
  SOURCES
    ${LUMO_EMU_TEST_DIR}/MessagesTest.cpp
    ${LUMO_EMU_TEST_DIR}/MetadataTest.cpp
    ${LUMO_EMU_TEST_DIR}/StreamTest.cpp
    ${LUMO_EMU_TEST_DIR}/PlayerTest.cpp
  LIBRARIES lumo-emu-input lumo-trace-writer
  LABELS lumo-emu)

kordo_add_test(lumo-emu-loading
  SOURCES
    ${LUMO_EMU_TEST_DIR}/TraceTest.cpp
    ${LUMO_EMU_TEST_DIR}/SystemTest.cpp
    ${LUMO_EMU_TEST_DIR}/ClockOffsetsTest.cpp
    ${LUMO_EMU_TEST_DIR}/MirtuInfoTest.cpp
    ${LUMO_EMU_TEST_DIR}/ReplayTest.cpp
  LIBRARIES lumo-emu-input lumo-trace-writer lumo-test-support
  LABELS lumo-emu)

# A trace written through liblumo, read back with the input layer.
kordo_add_test(lumo-emu-cross-check
  SOURCES ${LUMO_EMU_TEST_DIR}/CrossCheckTest.cpp
  LIBRARIES lumo-emu-input lumo-trace-writer lumo-test-support
  LABELS lumo-emu)

# The seed corpus of the fuzz target, written from the fixtures:
#   lumo-emu-fuzz-seeds tests/lumo/emu/fuzz-seeds tests/lumo/data/golden.obs
add_executable(lumo-emu-fuzz-seeds ${LUMO_EMU_TEST_DIR}/MakeFuzzSeeds.cpp)
target_link_libraries(lumo-emu-fuzz-seeds PRIVATE lumo-trace-writer)
set_target_properties(lumo-emu-fuzz-seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

kordo_add_fuzz_target(lumo-emu-input-fuzz
  SOURCES ${LUMO_EMU_TEST_DIR}/FuzzInput.cpp
  LIBRARIES lumo-emu-input
  CORPUS ${LUMO_EMU_TEST_DIR}/fuzz-seeds
  SECONDS 60)
