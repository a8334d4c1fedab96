# The malloc family that the loader library gives the process (after
# loader.cmake, whose fake variants it runs behind).  The program links the
# loader and the library-mode object as user programs do, and GoogleTest.
add_executable(loader-allocator-program ${CMAKE_CURRENT_LIST_DIR}/ProcessAllocatorProgram.cpp)
kordo_link_entry_object(loader-allocator-program kordo-library-mode)
target_link_libraries(loader-allocator-program PRIVATE GTest::gtest_main Threads::Threads)
# The compiler would otherwise fold or drop allocations whose blocks the
# checks only compare or free.
target_compile_options(loader-allocator-program PRIVATE -fno-builtin)
set_target_properties(loader-allocator-program PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LOADER_TEST_DIR})

kordo_add_test(loader-process-allocator
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProcessAllocatorTest.cpp
  LABELS loader memory)
if(KORDO_LOADER_ALLOCATOR_EXPORTS)
  set(allocator_expected 1)
else()
  set(allocator_expected 0)
endif()
target_compile_definitions(loader-process-allocator PRIVATE
  PROCESS_ALLOCATOR_PROGRAM="$<TARGET_FILE:loader-allocator-program>"
  PROCESS_ALLOCATOR_FAKE_DIR="${LOADER_FAKE_DIR}"
  PROCESS_ALLOCATOR_EXPECTED=${allocator_expected})
add_dependencies(loader-process-allocator loader-allocator-program loader-fake-optimized-good)
