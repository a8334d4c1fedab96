kordo_add_test(dependencies-lint-hooks
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MultidimensionalLintAPITest.cpp
  CORE recording)

# A C11 program against the public headers, linked with the runtime.
add_executable(dependencies-multidimensional-c-interface ${CMAKE_CURRENT_LIST_DIR}/MultidimensionalHeaderTest.c)
target_compile_options(dependencies-multidimensional-c-interface PRIVATE -std=c11 -pedantic-errors)
target_link_libraries(dependencies-multidimensional-c-interface PRIVATE kordo-testcore kordo-test-loader-paths)
set_target_properties(dependencies-multidimensional-c-interface PROPERTIES LINKER_LANGUAGE CXX RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_test(NAME dependencies-multidimensional-c-interface COMMAND dependencies-multidimensional-c-interface)
set_tests_properties(dependencies-multidimensional-c-interface PROPERTIES PASS_REGULAR_EXPRESSION "^112 multidimensional functions linked")

# Every runtime variant exports, under its plain name, each function that
# the loader forwards for the multidimensional and lint families.
if(KORDO_BUILD_VARIANTS)
  file(STRINGS ${PROJECT_SOURCE_DIR}/loader/api.list multidimensional_lines
    REGEX "^(multidim-region-dependency-indirect-resolvers|lint-multidim-region-access-indirect-resolvers)\\|")
  set(multidimensional_names "")
  foreach(line IN LISTS multidimensional_lines)
    string(REGEX MATCH "\\|void ([a-z_0-9]+)\\(" match "${line}")
    string(APPEND multidimensional_names "\t\"${CMAKE_MATCH_1}\",\n")
  endforeach()
  set(names_header ${CMAKE_CURRENT_BINARY_DIR}/generated/MultidimensionalExportNames.hpp)
  file(WRITE ${names_header}.new "// Generated from loader/api.list: do not edit.\nstatic const char *const multidimensionalExportNames[] = {\n${multidimensional_names}};\n")
  file(COPY_FILE ${names_header}.new ${names_header} ONLY_IF_DIFFERENT)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/loader/api.list)

  add_executable(dependencies-multidimensional-exports ${CMAKE_CURRENT_LIST_DIR}/MultidimensionalExportsTest.cpp)
  target_include_directories(dependencies-multidimensional-exports PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
  # A variant expects what a program linked with the loader has: the
  # loader's path buffers, and the allocator loaded at start (jemalloc
  # cannot be opened later).
  target_link_libraries(dependencies-multidimensional-exports PRIVATE GTest::gtest kordo-test-loader-paths ${CMAKE_DL_LIBS} -Wl,--no-as-needed jemalloc-kordo)
  set_target_properties(dependencies-multidimensional-exports PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(variant_files "")
  foreach(variant IN LISTS KORDO_VARIANTS)
    list(APPEND variant_files $<TARGET_FILE:${variant}>)
    add_dependencies(dependencies-multidimensional-exports ${variant})
  endforeach()
  add_test(NAME dependencies-multidimensional-exports COMMAND dependencies-multidimensional-exports ${variant_files})
  set_tests_properties(dependencies-multidimensional-exports PROPERTIES LABELS "no-emulation")
endif()
