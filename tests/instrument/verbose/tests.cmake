# The verbose back-end, over the test core built with it.
kordo_add_test(instrument-verbose-hooks
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VerboseHookTextTest.cpp
  CORE verbose
  LABELS instrument)

kordo_add_test(instrument-verbose-log
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VerboseLogTest.cpp
  CORE verbose
  LABELS instrument)

kordo_add_test(instrument-verbose-every-hook
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VerboseEveryHookTest.cpp
  CORE verbose
  LABELS instrument)

kordo_add_test(instrument-verbose-contexts
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VerboseContextTest.cpp
  CORE verbose
  LABELS instrument)
