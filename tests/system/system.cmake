kordo_add_test(system-small-families
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SmallFamiliesTest.cpp
  LABELS system)

kordo_add_test(system-zolt
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ZOLTTest.cpp
  LABELS system stress)

# A C11 program against the public headers, linked with the runtime.
add_executable(system-c-families ${CMAKE_CURRENT_LIST_DIR}/CFamiliesTest.c)
target_compile_options(system-c-families PRIVATE -std=c11 -pedantic-errors)
target_link_libraries(system-c-families PRIVATE kordo-testcore kordo-test-loader-paths)
set_target_properties(system-c-families PROPERTIES LINKER_LANGUAGE CXX RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_test(NAME system-c-families COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:system-c-families>)
set_tests_properties(system-c-families PROPERTIES LABELS "system")

# A C11 program that, once started, uses only the application-level interface.
add_executable(system-zolt-program ${CMAKE_CURRENT_LIST_DIR}/ZOLTProgram.c)
target_compile_options(system-zolt-program PRIVATE -std=c11 -pedantic-errors)
target_link_libraries(system-zolt-program PRIVATE kordo-testcore kordo-test-loader-paths)
set_target_properties(system-zolt-program PROPERTIES LINKER_LANGUAGE CXX RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_test(NAME system-zolt-program COMMAND ${KORDO_LANE_LAUNCHER} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:system-zolt-program>)
kordo_test_in_lane(system-zolt-program)
set_tests_properties(system-zolt-program PROPERTIES LABELS "system;stress" TIMEOUT 300)
