kordo_add_test(support-json-file
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/JsonFileTest.cpp
  LABELS support)
kordo_add_test(support-json-node
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/JsonNodeTest.cpp
  LABELS support)
