# Checks the built libjemalloc-kordo.so.2 itself: its exports, its NEEDED
# entries and the calls the runtime makes.
kordo_add_test(jemalloc-kordo-library
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/KordoJeLibraryTest.cpp
  LABELS memory)
if(KORDO_SANITIZE)
  set(kordo_je_expect_jemalloc 0)
else()
  set(kordo_je_expect_jemalloc 1)
endif()
target_compile_definitions(jemalloc-kordo-library PRIVATE
  KORDO_JE_LIBRARY_PATH="$<TARGET_SONAME_FILE:jemalloc-kordo>"
  KORDO_JE_EXPECT_JEMALLOC=${kordo_je_expect_jemalloc})
add_dependencies(jemalloc-kordo-library jemalloc-kordo)
