# The trace utilities as programs against the raw read bandwidth of the same
# streams, over traces generated with the tests' trace writer.
find_package(nlohmann_json 3.11 REQUIRED)
kordo_add_benchmark(lumo-utils-bench
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/UtilsBenchmark.cpp
    ${PROJECT_SOURCE_DIR}/tests/lumo/support/TraceWriter.cpp)
target_include_directories(lumo-utils-bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(lumo-utils-bench PRIVATE nlohmann_json::nlohmann_json)
target_compile_definitions(lumo-utils-bench PRIVATE
  LUMOTOP_PROGRAM="$<TARGET_FILE:lumotop>"
  LUMODUMP_PROGRAM="$<TARGET_FILE:lumodump>"
  LUMOSORT_PROGRAM="$<TARGET_FILE:lumosort>")
add_dependencies(lumo-utils-bench lumotop lumodump lumosort)
