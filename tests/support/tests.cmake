kordo_add_test(support-string-support
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StringSupportTest.cpp
  LABELS support)
kordo_add_test(support-math-bits
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MathSupportTest.cpp ${CMAKE_CURRENT_LIST_DIR}/BitManipulationTest.cpp
  LABELS support)
kordo_add_test(support-chrono
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChronoTest.cpp
  LABELS support)
kordo_add_test(support-global-lock
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GlobalLockTest.cpp
  LABELS support stress)
kordo_add_test(support-concurrent-unordered-list
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConcurrentUnorderedListTest.cpp
  LABELS support stress)
