# The trace back-end against the plain runtime (compare-backends.py): the
# task-throughput and dependency-engine benchmarks, each built over the plain
# bench core and over the trace back-end's, with one main that traces the
# process; and the counter of the events a run wrote.  The runtime finds the
# loader's path buffers by name; the tests' stand-in provides them.
if(TARGET kordo-test-loader-paths AND TARGET kordo-benchcore-lumo)
  find_package(OpenMP REQUIRED COMPONENTS CXX)
  foreach(backend null lumo)
    set(core kordo-benchcore)
    if(NOT backend STREQUAL "null")
      set(core kordo-benchcore-${backend})
    endif()
    add_executable(backends-tasks-empty-throughput-${backend}
      ${CMAKE_SOURCE_DIR}/benchmarks/tasks/TaskThroughputBenchmark.cpp
      ${CMAKE_CURRENT_LIST_DIR}/BackendBenchmarkMain.cpp)
    add_executable(backends-dependencies-engine-${backend}
      ${CMAKE_SOURCE_DIR}/benchmarks/dependencies/DependencyEngineBenchmark.cpp
      ${CMAKE_CURRENT_LIST_DIR}/BackendBenchmarkMain.cpp)
    target_link_libraries(backends-dependencies-engine-${backend} PRIVATE OpenMP::OpenMP_CXX)
    foreach(program backends-tasks-empty-throughput-${backend} backends-dependencies-engine-${backend})
      target_include_directories(${program} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/benchmarks/dependencies)
      target_link_libraries(${program} PRIVATE ${core} benchmark::benchmark kordo-test-loader-paths)
      set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
      target_compile_definitions(${program} PRIVATE KORDO_BENCHMARK_EXTERNAL_MAIN)
    endforeach()
  endforeach()
  add_executable(backends-trace-count ${CMAKE_CURRENT_LIST_DIR}/TraceEventCount.cpp)
  set_target_properties(backends-trace-count PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
  add_custom_target(backends-benchmarks DEPENDS
    backends-tasks-empty-throughput-null backends-tasks-empty-throughput-lumo
    backends-dependencies-engine-null backends-dependencies-engine-lumo
    backends-trace-count lumo-emit)
endif()
