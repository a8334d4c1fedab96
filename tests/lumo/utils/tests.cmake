# The trace utilities, run as programs over traces of the test writer.
set(LUMO_UTILS_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})

add_library(lumo-tool-run STATIC ${LUMO_UTILS_TEST_DIR}/ToolRun.cpp)
target_include_directories(lumo-tool-run PUBLIC ${KORDO_TESTS_DIR})

kordo_add_test(lumo-utils-top
  SOURCES ${LUMO_UTILS_TEST_DIR}/TopTest.cpp
  LIBRARIES lumo-tool-run lumo-trace-writer
  LABELS lumo-utils)
target_compile_definitions(lumo-utils-top PRIVATE LUMOTOP_PROGRAM="$<TARGET_FILE:lumotop>")
add_dependencies(lumo-utils-top lumotop)

kordo_add_test(lumo-utils-sort
  SOURCES ${LUMO_UTILS_TEST_DIR}/SortTest.cpp
  LIBRARIES lumo-tool-run lumo-trace-writer lumo-emu-input
  LABELS lumo-utils)
target_compile_definitions(lumo-utils-sort PRIVATE
  LUMOSORT_PROGRAM="$<TARGET_FILE:lumosort>"
  LUMOEMU_PROGRAM="$<TARGET_FILE:lumoemu>"
  LUMO_SHIPPED_CONFIG_DIR="${PROJECT_SOURCE_DIR}/config/lumo")
add_dependencies(lumo-utils-sort lumosort lumoemu)

# A liblumo.so.1 of another version, in a folder of its own, with the real
# library's symbol versions.
add_library(lumo-other-version SHARED ${LUMO_UTILS_TEST_DIR}/other_liblumo.c)
target_include_directories(lumo-other-version PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_link_options(lumo-other-version PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/lumo/src/lumo.map)
set_target_properties(lumo-other-version PROPERTIES
  OUTPUT_NAME lumo SOVERSION 1
  LINK_DEPENDS ${PROJECT_SOURCE_DIR}/lumo/src/lumo.map
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/lumo-other-version)

kordo_add_test(lumo-utils-version
  SOURCES ${LUMO_UTILS_TEST_DIR}/VersionTest.cpp
  LIBRARIES lumo-tool-run
  LABELS lumo-utils)
target_compile_definitions(lumo-utils-version PRIVATE
  LUMOVER_PROGRAM="$<TARGET_FILE:lumover>"
  OTHER_LIBLUMO_DIR="${CMAKE_BINARY_DIR}/tests/lumo-other-version")
add_dependencies(lumo-utils-version lumover lumo-other-version)

# The dump's renderer over signatures compiled by the emulator's registry.
kordo_add_test(lumo-utils-describe
  SOURCES ${LUMO_UTILS_TEST_DIR}/DescribeTest.cpp
  LIBRARIES lumo-dump-describe lumo-trace-writer
  LABELS lumo-utils)

kordo_add_test(lumo-utils-dump
  SOURCES ${LUMO_UTILS_TEST_DIR}/DumpTest.cpp
  LIBRARIES lumo-tool-run lumo-trace-writer lumo-emu-core
  LABELS lumo-utils)
target_compile_definitions(lumo-utils-dump PRIVATE
  LUMODUMP_PROGRAM="$<TARGET_FILE:lumodump>"
  LUMOTOP_PROGRAM="$<TARGET_FILE:lumotop>")
add_dependencies(lumo-utils-dump lumodump lumotop)
