# The trace back-end: its own sources and the instrumentation support shared
# with the verbose back-end; the variants over it link liblumo.  See
# src/instrument/README.md.
file(GLOB KORDO_BACKEND_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../support/*.cpp)
set(KORDO_BACKEND_LIBRARIES lumo)
