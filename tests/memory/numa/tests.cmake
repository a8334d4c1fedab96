add_executable(topology-probe ${CMAKE_CURRENT_LIST_DIR}/TopologyProbe.cpp)
target_include_directories(topology-probe PRIVATE ${KORDO_TESTS_DIR})
target_link_libraries(topology-probe PRIVATE kordo-testcore kordo-test-loader-paths)
set_target_properties(topology-probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/helpers)

kordo_add_test(memory-numa-manager
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NUMAManagerTest.cpp
  LIBRARIES kordo-test-loader-paths
  LABELS memory numa)
add_dependencies(memory-numa-manager topology-probe)
target_compile_definitions(memory-numa-manager PRIVATE KORDO_TOPOLOGY_PROBE="$<TARGET_FILE:topology-probe>")

# The public header from a C program, against a real variant.
if(TARGET kordo-debug-regions)
  add_executable(numa-header-c ${CMAKE_CURRENT_LIST_DIR}/NumaHeader.c)
  target_include_directories(numa-header-c PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(numa-header-c PRIVATE kordo-debug-regions kordo-test-loader-paths)
  set_target_properties(numa-header-c PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/helpers)
  add_test(NAME memory-numa-c-header COMMAND numa-header-c)
  set_tests_properties(memory-numa-c-header PROPERTIES LABELS "memory;numa")
endif()

# The tracked allocation path, reached directly: its own process, because
# the page size it uses is computed once per process.
kordo_add_test(memory-numa-tracked
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NUMATrackedTest.cpp
  LABELS memory numa)
