kordo_add_test(tasks-task
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TaskTest.cpp
  LABELS tasks)

kordo_add_test(tasks-task-info-manager
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TaskInfoManagerTest.cpp
  LABELS tasks stress)

kordo_add_test(tasks-add-task
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AddTaskTest.cpp
  LABELS tasks stress)

kordo_add_test(tasks-hooks
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TaskHooksTest.cpp
  CORE recording
  LABELS tasks instrument)

# A C11 program against the public headers, linked with the runtime.
add_executable(tasks-c-interface ${CMAKE_CURRENT_LIST_DIR}/CInterfaceTest.c)
target_compile_options(tasks-c-interface PRIVATE -std=c11 -pedantic-errors)
target_link_libraries(tasks-c-interface PRIVATE kordo-testcore kordo-test-loader-paths)
set_target_properties(tasks-c-interface PROPERTIES LINKER_LANGUAGE CXX RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_test(NAME tasks-c-interface COMMAND tasks-c-interface)
set_tests_properties(tasks-c-interface PROPERTIES LABELS "tasks")

kordo_add_test(tasks-taskloop
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TaskloopTest.cpp
  LABELS tasks stress)

kordo_add_test(tasks-throttle
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ThrottleTest.cpp
  LABELS tasks)

kordo_add_test(tasks-spawn-and-streams
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SpawnAndStreamTest.cpp
  LABELS tasks stress
  TIMEOUT 600)

kordo_add_test(tasks-flags-race
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TaskFlagsRaceTest.cpp
  LABELS tasks stress)

# Every allocation of the process during batches of tasks, as jemalloc counts
# them behind the loader: a C program linked as user programs are, run on
# the optimised and on the debug variant.  The thread caches are off, so that
# jemalloc's statistics see each request.
if(KORDO_BUILD_VARIANTS)
  add_executable(tasks-allocations-program ${CMAKE_CURRENT_LIST_DIR}/TaskAllocationsProgram.c)
  target_include_directories(tasks-allocations-program PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_compile_options(tasks-allocations-program PRIVATE -std=c11)
  target_link_libraries(tasks-allocations-program PRIVATE ${CMAKE_DL_LIBS})
  set_target_properties(tasks-allocations-program PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  kordo_link_entry_object(tasks-allocations-program kordo-main-wrapper)
  add_dependencies(tasks-allocations-program ${KORDO_VARIANTS})
  foreach(debug false true)
    add_test(NAME tasks-allocations-debug-${debug} COMMAND tasks-allocations-program)
    set_tests_properties(tasks-allocations-debug-${debug} PROPERTIES
      LABELS "tasks;memory"
      SKIP_RETURN_CODE 77
      ENVIRONMENT "MALLOC_CONF=tcache:false;KORDO_CONFIG_OVERRIDE=version.debug=${debug},version.instrument=none")
  endforeach()
endif()
