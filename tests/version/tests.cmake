kordo_add_test(version-checks
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VersionTest.cpp
  LABELS version)
target_compile_definitions(version-checks PRIVATE KORDO_LICENSE_FILE="${PROJECT_SOURCE_DIR}/LICENSE")
