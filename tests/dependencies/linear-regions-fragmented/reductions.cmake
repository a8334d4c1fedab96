# Reduction state, slots and combination: on its own, through the engine
# step by step, and through the runtime with real workers.
kordo_add_test(dependencies-reduction-info
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReductionInfoTest.cpp)
kordo_add_test(dependencies-reduction-engine
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReductionEngineTest.cpp)
kordo_add_test(dependencies-reduction-runtime
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReductionRuntimeTest.cpp
  LABELS stress)

# Sums whose state closes piece by piece, as a C program behind the loader on
# every runtime variant, on all CPUs and on two.
if(KORDO_BUILD_VARIANTS)
  add_executable(dependencies-reduction-pieces-program ${CMAKE_CURRENT_LIST_DIR}/ReductionPiecesProgram.c)
  target_include_directories(dependencies-reduction-pieces-program PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_compile_options(dependencies-reduction-pieces-program PRIVATE -std=c11)
  set_target_properties(dependencies-reduction-pieces-program PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  kordo_link_entry_object(dependencies-reduction-pieces-program kordo-main-wrapper)
  add_dependencies(dependencies-reduction-pieces-program ${KORDO_VARIANTS})
  add_test(NAME dependencies-reduction-pieces-variants
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-reduction-pieces.sh $<TARGET_FILE:dependencies-reduction-pieces-program> 3)
  set_tests_properties(dependencies-reduction-pieces-variants PROPERTIES LABELS "no-emulation" TIMEOUT 600 RUN_SERIAL TRUE)
endif()
