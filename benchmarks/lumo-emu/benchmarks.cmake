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
