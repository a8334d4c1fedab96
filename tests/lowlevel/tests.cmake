kordo_add_test(lowlevel-fatal-error-handler
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FatalErrorHandlerTest.cpp
  LABELS lowlevel stress)
