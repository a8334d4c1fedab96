# Reduction state, slots and combination: on its own, through the engine
# step by step, and through the runtime with real workers.
kordo_add_test(dependencies-reduction-info
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReductionInfoTest.cpp)
kordo_add_test(dependencies-reduction-engine
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReductionEngineTest.cpp)
kordo_add_test(dependencies-reduction-runtime
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReductionRuntimeTest.cpp
  LABELS stress)
