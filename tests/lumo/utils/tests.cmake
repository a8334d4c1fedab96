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
target_compile_definitions(lumo-utils-sort PRIVATE LUMOSORT_PROGRAM="$<TARGET_FILE:lumosort>")
add_dependencies(lumo-utils-sort lumosort)
