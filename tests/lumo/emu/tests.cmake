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
