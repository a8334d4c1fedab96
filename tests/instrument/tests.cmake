# The hook interface, compiled against both back-ends from one table of
# calls, so the two cannot drift apart.
kordo_add_test(instrument-null
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/null/NullInstrumentTest.cpp
  LABELS instrument)

kordo_add_test(instrument-recording
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/recording/RecordingInstrumentTest.cpp
  CORE recording
  LABELS instrument stress)
