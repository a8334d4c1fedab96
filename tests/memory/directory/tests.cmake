kordo_add_test(memory-home-node-map
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HomeNodeMapTest.cpp
  LABELS memory)

kordo_add_test(memory-home-node-map-stress
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HomeNodeMapStressTest.cpp
  LABELS memory stress)
