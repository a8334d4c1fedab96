# The verbose back-end: its sources, the thread-data look-ups of
# src/instrument/support and the thread numbering of
# src/instrument/generic_ids, which the core's sources leave out with the
# rest of src/instrument/.  See src/instrument/README.md.
file(GLOB KORDO_BACKEND_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../support/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../generic_ids/*.cpp)
set(KORDO_BACKEND_LIBRARIES)
