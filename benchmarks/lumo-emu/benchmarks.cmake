# The emulator's player against the raw read bandwidth of the same streams.
# Traces are generated with the tests' trace writer.
find_package(nlohmann_json 3.11 REQUIRED)
kordo_add_benchmark(lumo-emu-player
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/PlayerBenchmark.cpp
    ${PROJECT_SOURCE_DIR}/tests/lumo/support/TraceWriter.cpp
  LIBRARIES lumo-emu-input)
target_include_directories(lumo-emu-player PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(lumo-emu-player PRIVATE nlohmann_json::nlohmann_json)

# lumoemu's replay of a generated lumo-only trace beside the player's rate.
kordo_add_benchmark(lumo-emu-replay
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ReplayBenchmark.cpp
    ${PROJECT_SOURCE_DIR}/tests/lumo/support/TraceWriter.cpp
  LIBRARIES lumo-emu-core)
target_include_directories(lumo-emu-replay PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(lumo-emu-replay PRIVATE nlohmann_json::nlohmann_json)
target_compile_definitions(lumo-emu-replay PRIVATE LUMO_SHIPPED_CONFIG_DIR="${PROJECT_SOURCE_DIR}/config/lumo")

# lumoemu's replay of a generated runtime-like trace (the model '6'), with
# and without the breakdown, on a small and a large system, and on the small
# one a trace of all nine models beside it.
kordo_add_benchmark(lumo-emu-kordo-bench
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/KordoReplayBenchmark.cpp
    ${PROJECT_SOURCE_DIR}/tests/lumo/support/TraceWriter.cpp
  LIBRARIES lumo-emu-core)
target_include_directories(lumo-emu-kordo-bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(lumo-emu-kordo-bench PRIVATE nlohmann_json::nlohmann_json)
target_compile_definitions(lumo-emu-kordo-bench PRIVATE
  LUMO_SHIPPED_CONFIG_DIR="${PROJECT_SOURCE_DIR}/config/lumo"
  BABELTRACE_DECODE_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/babeltrace-decode.py")
