kordo_add_test(system-blocking
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BlockingTest.cpp
  LABELS system stress
  TIMEOUT 600)

kordo_add_test(system-blocking-ring
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BlockingRingTest.cpp
  LABELS system stress
  TIMEOUT 900)
