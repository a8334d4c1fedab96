# The loader library's tests: builds of the loader with their own default
# files, fake variant libraries and a helper program per build of the loader;
# every case runs the helper in a fresh process.
set(LOADER_TEST_DIR ${CMAKE_BINARY_DIR}/tests/loader)
set(LOADER_FAKE_DIR ${LOADER_TEST_DIR}/fake)
set(LOADER_LONG_DIR "/nonexistent")
foreach(i RANGE 42)
  string(APPEND LOADER_LONG_DIR "/directory-of-a-hundred-characters-directory-of-a-hundred-characters-directory-of-a-hundred-chars")
endforeach()

# fake(<file base name> <output dir> [SONAME] [DEFINES ...])
function(loader_fake name output_dir)
  cmake_parse_arguments(F "NOVERSION;MAJORONLY" "" "DEFINES" ${ARGN})
  set(target loader-fake-${name})
  add_library(${target} SHARED ${KORDO_LOADER_GENERATED_DIR}/FakeVariantFunctions.cpp ${CMAKE_CURRENT_LIST_DIR}/FakeVariantOwn.cpp)
  # The fakes ignore their arguments.
  target_compile_options(${target} PRIVATE -Wno-unused-parameter)
  target_include_directories(${target} PRIVATE ${KORDO_LOADER_SOURCE_DIR}/src ${CMAKE_CURRENT_LIST_DIR})
  target_compile_definitions(${target} PRIVATE ${F_DEFINES})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME kordo-${name} LIBRARY_OUTPUT_DIRECTORY ${output_dir}
    CXX_VISIBILITY_PRESET hidden)
  if(F_MAJORONLY)
    set_target_properties(${target} PROPERTIES SOVERSION 0)
  elseif(NOT F_NOVERSION)
    set_target_properties(${target} PROPERTIES VERSION 0.0.0 SOVERSION 0)
  endif()
  set(LOADER_FAKES ${LOADER_FAKES} ${target} PARENT_SCOPE)
endfunction()

set(LOADER_FAKES "")
set(missing kordo_register_commutative_depinfo kordo_register_concurrent_depinfo kordo_in_final kordo_in_serial_context
  kordo_taskwait kordo_release_read_2 kordo_lint_register_region_read_2 kordo_register_region_read_depinfo2 kordo_register_weak_read_depinfo)
list(TRANSFORM missing PREPEND FAKE_OMIT_)
loader_fake(optimized-good ${LOADER_FAKE_DIR})
loader_fake(debug-good-verbose ${LOADER_FAKE_DIR})
loader_fake(optimized-disabled ${LOADER_FAKE_DIR} DEFINES FAKE_DISABLED)
loader_fake(optimized-missing ${LOADER_FAKE_DIR} DEFINES ${missing})
loader_fake(optimized-mismatch ${LOADER_FAKE_DIR} NOVERSION)
loader_fake(optimized-major ${LOADER_FAKE_DIR} MAJORONLY)
loader_fake(optimized-discrete ${LOADER_TEST_DIR}/fake-discrete)
loader_fake(optimized-beside ${LOADER_TEST_DIR}/lib-test)
add_library(loader-fake-empty SHARED ${CMAKE_CURRENT_LIST_DIR}/FakeEmpty.c)
set_target_properties(loader-fake-empty PROPERTIES OUTPUT_NAME kordo-optimized-empty LIBRARY_OUTPUT_DIRECTORY ${LOADER_FAKE_DIR}
  VERSION 0.0.0 SOVERSION 0)
list(APPEND LOADER_FAKES loader-fake-empty)

set(LOADER_PROBES "")
foreach(flavour test nodefault longdefault)
  if(flavour STREQUAL "test")
    set(data_dir ${CMAKE_CURRENT_LIST_DIR}/data)
  elseif(flavour STREQUAL "nodefault")
    set(data_dir ${LOADER_TEST_DIR}/no-such-directory)
  else()
    set(data_dir ${LOADER_LONG_DIR})
  endif()
  kordo_loader_library(loader-lib-${flavour} ${LOADER_TEST_DIR}/lib-${flavour} ${data_dir})
  add_executable(loader-probe-${flavour} ${CMAKE_CURRENT_LIST_DIR}/LoaderProbe.cpp ${KORDO_LOADER_GENERATED_DIR}/CallEveryFunction.cpp)
  target_include_directories(loader-probe-${flavour} PRIVATE ${KORDO_LOADER_SOURCE_DIR}/src ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(loader-probe-${flavour} PRIVATE loader-lib-${flavour} Threads::Threads)
  set_target_properties(loader-probe-${flavour} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${LOADER_TEST_DIR})
  list(APPEND LOADER_PROBES loader-probe-${flavour})
endforeach()

if(KORDO_LOADER_ALLOCATOR_EXPORTS)
  set(loader_allocator_exports 1)
else()
  set(loader_allocator_exports 0)
endif()
kordo_add_test(loader-start
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LoaderTest.cpp
  LABELS loader stress)
add_dependencies(loader-start ${LOADER_PROBES} ${LOADER_FAKES} kordo)
target_compile_definitions(loader-start PRIVATE
  LOADER_TEST_DIR="${LOADER_TEST_DIR}"
  LOADER_FAKE_DIR="${LOADER_FAKE_DIR}"
  LOADER_DATA_DIR="${CMAKE_CURRENT_LIST_DIR}/data"
  LOADER_API_NAMES="${KORDO_LOADER_GENERATED_DIR}/ApiNames.txt"
  LOADER_LIBRARY="$<TARGET_FILE:kordo>"
  LOADER_ALLOCATOR_EXPORTS=${loader_allocator_exports})

# The installed tree: the prefix guard, each of the six variants behind the
# installed loader, and the trace library beside them.
if(KORDO_BUILD_VARIANTS)
  add_test(NAME loader-installed-tree
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/installed-tree.sh ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_LIST_DIR}/InstalledProgram.c ${CMAKE_C_COMPILER}
      ${CMAKE_CURRENT_LIST_DIR}/InstalledMain.c ${CMAKE_INSTALL_PREFIX} ${CMAKE_CURRENT_LIST_DIR}/InstalledLumo.c)
  # The script compiles and runs a program of the target: natively only.
  set_tests_properties(loader-installed-tree PROPERTIES LABELS "loader;no-emulation" TIMEOUT 300)
endif()
