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
  LIBRARIES lumo-emu-core lumo-dump-describe
  CORPUS ${LUMO_EMU_TEST_DIR}/fuzz-seeds
  SECONDS 60)

# The output side: value channels, the bay, muxes and tracks.
kordo_add_test(lumo-emu-channels
  SOURCES
    ${LUMO_EMU_TEST_DIR}/ChanTest.cpp
    ${LUMO_EMU_TEST_DIR}/BayTest.cpp
    ${LUMO_EMU_TEST_DIR}/MuxTrackTest.cpp
  LIBRARIES lumo-emu-output
  LABELS lumo-emu)

# The visualiser writers and the window configurations.
kordo_add_test(lumo-emu-writers
  SOURCES
    ${LUMO_EMU_TEST_DIR}/WriterTest.cpp
    ${LUMO_EMU_TEST_DIR}/CfgTest.cpp
  LIBRARIES lumo-emu-output lumo-vistel-checker
  LABELS lumo-emu)
target_compile_definitions(lumo-emu-writers PRIVATE
  LUMO_EMU_TEST_DATA_DIR="${LUMO_EMU_TEST_DIR}/data"
  LUMO_SHIPPED_CONFIG_DIR="${PROJECT_SOURCE_DIR}/config/lumo")

# Channels, tracks and writers together: a scripted replay against golden
# files, checked by the output checker.
kordo_add_test(lumo-emu-output-scenario
  SOURCES ${LUMO_EMU_TEST_DIR}/OutputScenarioTest.cpp
  LIBRARIES lumo-emu-output lumo-vistel-checker
  LABELS lumo-emu)
target_compile_definitions(lumo-emu-output-scenario PRIVATE LUMO_EMU_TEST_DATA_DIR="${LUMO_EMU_TEST_DIR}/data")

# The installed configuration folder: the script stages the install
# (DESTDIR) in LUMO_EMU_STAGE_DIR and runs a probe built around the staged
# folder beside one built with the installation's.  It runs target programs
# from a shell script, which the emulated stage cannot do.
set(LUMO_EMU_STAGE_DIR ${CMAKE_BINARY_DIR}/tests/lumo-emu-staged-install)
lumo_emu_output_library(lumo-emu-output-staged ${LUMO_EMU_STAGE_DIR}${LUMO_EMU_INSTALLED_CONFIG_DIR})
foreach(flavour IN ITEMS "" "-staged")
  add_executable(lumo-emu-config-probe${flavour} ${LUMO_EMU_TEST_DIR}/ConfigProbe.cpp)
  target_link_libraries(lumo-emu-config-probe${flavour} PRIVATE lumo-emu-output${flavour})
  set_target_properties(lumo-emu-config-probe${flavour} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endforeach()
add_test(NAME lumo-emu-installed-config
  COMMAND sh ${LUMO_EMU_TEST_DIR}/installed-config.sh ${CMAKE_BINARY_DIR} ${LUMO_EMU_STAGE_DIR} ${CMAKE_INSTALL_PREFIX}
    ${PROJECT_SOURCE_DIR}/config/lumo $<TARGET_FILE:lumo-emu-config-probe> $<TARGET_FILE:lumo-emu-config-probe-staged>
    ${LUMO_EMU_TEST_DIR}/data/config-fixture)
set_tests_properties(lumo-emu-installed-config PROPERTIES LABELS "lumo-emu;no-emulation" TIMEOUT 120)

# The emulator: the command line, CPU and thread objects, the registry and
# the core model.
kordo_add_test(lumo-emu-driver
  SOURCES
    ${LUMO_EMU_TEST_DIR}/LumoemuTest.cpp
    ${LUMO_EMU_TEST_DIR}/CpuThreadTest.cpp
    ${LUMO_EMU_TEST_DIR}/RegistryTest.cpp
    ${LUMO_EMU_TEST_DIR}/ModelLumoTest.cpp
  LIBRARIES lumo-emu-core lumo-trace-writer lumo-test-support lumo-vistel-checker
  LABELS lumo-emu)
target_compile_definitions(lumo-emu-driver PRIVATE
  LUMO_EMU_TEST_DATA_DIR="${LUMO_EMU_TEST_DIR}/data"
  LUMO_SHIPPED_CONFIG_DIR="${PROJECT_SOURCE_DIR}/config/lumo")

# A program traced with liblumo alone, replayed by lumoemu.
add_executable(lumoemu-traced-program ${LUMO_EMU_TEST_DIR}/lumoemu_traced_program.c)
set_target_properties(lumoemu-traced-program PROPERTIES
  C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(lumoemu-traced-program PRIVATE lumo Threads::Threads)
target_compile_definitions(lumo-emu-driver PRIVATE LUMOEMU_TRACED_PROGRAM="$<TARGET_FILE:lumoemu-traced-program>")
add_dependencies(lumo-emu-driver lumoemu-traced-program)

# The runtime model '6': task bookkeeping, the breakdown's sort and
# selectors, scripted replays and golden files.
kordo_add_test(lumo-emu-kordo
  SOURCES
    ${LUMO_EMU_TEST_DIR}/TaskTest.cpp
    ${LUMO_EMU_TEST_DIR}/BreakdownTest.cpp
    ${LUMO_EMU_TEST_DIR}/ModelKordoTest.cpp
  LIBRARIES lumo-emu-core lumo-trace-writer lumo-test-support lumo-vistel-checker
  LABELS lumo-emu)
target_compile_definitions(lumo-emu-kordo PRIVATE
  LUMO_EMU_TEST_DATA_DIR="${LUMO_EMU_TEST_DIR}/data"
  LUMO_SHIPPED_CONFIG_DIR="${PROJECT_SOURCE_DIR}/config/lumo")

# A program of the model on the tracing variant, replayed by lumoemu: the
# runtime, its trace back-end and the emulator together.
if(KORDO_BUILD_VARIANTS)
  add_executable(kordo-replay-program ${LUMO_EMU_TEST_DIR}/kordo_replay_program.c)
  target_include_directories(kordo-replay-program PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(kordo-replay-program PRIVATE Threads::Threads)
  set_target_properties(kordo-replay-program PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/helpers)
  kordo_link_entry_object(kordo-replay-program kordo-main-wrapper)

  kordo_add_test(lumo-emu-kordo-replay
    SOURCES ${LUMO_EMU_TEST_DIR}/KordoReplayTest.cpp
    LIBRARIES lumo-test-support lumo-vistel-checker
    LABELS lumo-emu)
  add_dependencies(lumo-emu-kordo-replay kordo-replay-program lumoemu kordo-optimized-regions-lumo)
  target_compile_definitions(lumo-emu-kordo-replay PRIVATE
    KORDO_REPLAY_PROGRAM="$<TARGET_FILE:kordo-replay-program>"
    LUMOEMU="$<TARGET_FILE:lumoemu>"
    LUMO_SHIPPED_CONFIG_DIR="${PROJECT_SOURCE_DIR}/config/lumo")
endif()

# The models of the neighbouring libraries, on traces of the test writer.
kordo_add_test(lumo-emu-neighbours
  SOURCES
    ${LUMO_EMU_TEST_DIR}/ModelStacksTest.cpp
    ${LUMO_EMU_TEST_DIR}/ModelQuavTest.cpp
    ${LUMO_EMU_TEST_DIR}/ModelOpenmpTest.cpp
    ${LUMO_EMU_TEST_DIR}/ModelMirtuTest.cpp
    ${LUMO_EMU_TEST_DIR}/AllModelsTest.cpp
  LIBRARIES lumo-emu-core lumo-trace-writer lumo-test-support lumo-vistel-checker
  LABELS lumo-emu)
target_compile_definitions(lumo-emu-neighbours PRIVATE
  LUMO_EMU_TEST_DATA_DIR="${LUMO_EMU_TEST_DIR}/data"
  LUMO_SHIPPED_CONFIG_DIR="${PROJECT_SOURCE_DIR}/config/lumo")
