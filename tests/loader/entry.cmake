# The program entry objects, the information tool and the sample program.
# The programs they run are plain C (the tool C++), never linked with
# GoogleTest; the drivers start each in a fresh process.
set(ENTRY_TEST_DIR ${CMAKE_BINARY_DIR}/tests/loader/entry)

# entry_program(<target> <sources...>): a test program of this folder.
function(entry_program target)
  add_executable(${target} ${ARGN})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/include ${KORDO_LOADER_SOURCE_DIR}/src ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ENTRY_TEST_DIR})
endfunction()

# The main wrapper's hand-over with the test core in the place of the loader
# and a variant: it needs no variant, so the sanitizer stages run it too.
entry_program(entry-stress-program ${CMAKE_CURRENT_LIST_DIR}/StressProgram.c ${CMAKE_CURRENT_LIST_DIR}/LoaderFlagsStandIn.c
  $<TARGET_OBJECTS:kordo-main-wrapper-parts> $<TARGET_OBJECTS:kordo-entry-records>)
target_link_libraries(entry-stress-program PRIVATE kordo-testcore kordo-test-loader-paths ${CMAKE_DL_LIBS})
set_target_properties(entry-stress-program PROPERTIES LINKER_LANGUAGE CXX)
kordo_add_test(loader-entry-stress SOURCES ${CMAKE_CURRENT_LIST_DIR}/EntryStressTest.cpp LABELS loader stress)
target_compile_definitions(loader-entry-stress PRIVATE ENTRY_STRESS_PROGRAM="$<TARGET_FILE:entry-stress-program>")
add_dependencies(loader-entry-stress entry-stress-program)

# Misuses of the C interface, one process each (MisuseProbe.c).  The probe
# linked with the test core in the place of the loader and a variant runs in
# the sanitizer stages; linked like a user's program (below) it runs on the
# optimised and the debug variant.
foreach(entry main tool)
  entry_program(misuse-probe-${entry}-core ${CMAKE_CURRENT_LIST_DIR}/MisuseProbe.c ${CMAKE_CURRENT_LIST_DIR}/LoaderFlagsStandIn.c
    $<TARGET_OBJECTS:kordo-entry-records>)
  target_link_libraries(misuse-probe-${entry}-core PRIVATE kordo-testcore kordo-test-loader-paths ${CMAKE_DL_LIBS})
  set_target_properties(misuse-probe-${entry}-core PROPERTIES LINKER_LANGUAGE CXX)
endforeach()
target_sources(misuse-probe-main-core PRIVATE $<TARGET_OBJECTS:kordo-main-wrapper-parts>)
target_sources(misuse-probe-tool-core PRIVATE $<TARGET_OBJECTS:kordo-library-mode-parts>)
target_compile_definitions(misuse-probe-main-core PRIVATE MISUSE_PROBE_MAIN)
# no-emulation: one runtime start-up per misuse and build, some three hundred
# processes, would take many minutes under qemu; the size checks that differ
# on the 32-bit target are covered in-process by tasks-add-task.
kordo_add_test(loader-misuse SOURCES ${CMAKE_CURRENT_LIST_DIR}/MisuseTest.cpp LABELS loader no-emulation TIMEOUT 900)
target_compile_definitions(loader-misuse PRIVATE
  MISUSE_CORE_MAIN="$<TARGET_FILE:misuse-probe-main-core>"
  MISUSE_CORE_TOOL="$<TARGET_FILE:misuse-probe-tool-core>")
add_dependencies(loader-misuse misuse-probe-main-core misuse-probe-tool-core)

# The rest runs the programs behind the build tree's loader and its variants.
if(NOT KORDO_BUILD_VARIANTS)
  return()
endif()

entry_program(misuse-probe-main ${CMAKE_CURRENT_LIST_DIR}/MisuseProbe.c)
target_compile_definitions(misuse-probe-main PRIVATE MISUSE_PROBE_MAIN)
kordo_link_entry_object(misuse-probe-main kordo-main-wrapper)
entry_program(misuse-probe-tool ${CMAKE_CURRENT_LIST_DIR}/MisuseProbe.c)
kordo_link_entry_object(misuse-probe-tool kordo-library-mode)
target_compile_definitions(loader-misuse PRIVATE
  MISUSE_VARIANT_MAIN="$<TARGET_FILE:misuse-probe-main>"
  MISUSE_VARIANT_TOOL="$<TARGET_FILE:misuse-probe-tool>")
add_dependencies(loader-misuse misuse-probe-main misuse-probe-tool ${KORDO_VARIANTS})

entry_program(entry-main-program ${CMAKE_CURRENT_LIST_DIR}/MainProgram.c)
kordo_link_entry_object(entry-main-program kordo-main-wrapper)

# The same programs built against another taskwait interface: the object's
# parts with a record of their own in the place of the object's.
entry_program(entry-main-skewed ${CMAKE_CURRENT_LIST_DIR}/MainProgram.c ${CMAKE_CURRENT_LIST_DIR}/SkewedApiVersions.c
  $<TARGET_OBJECTS:kordo-main-wrapper-parts>)
target_link_libraries(entry-main-skewed PRIVATE kordo ${CMAKE_DL_LIBS})

entry_program(entry-tool-program ${CMAKE_CURRENT_LIST_DIR}/ToolProgram.c)
kordo_link_entry_object(entry-tool-program kordo-library-mode)

entry_program(entry-tool-skewed ${CMAKE_CURRENT_LIST_DIR}/ToolProgram.c ${CMAKE_CURRENT_LIST_DIR}/SkewedApiVersions.c
  $<TARGET_OBJECTS:kordo-library-mode-parts>)
target_link_libraries(entry-tool-skewed PRIVATE kordo ${CMAKE_DL_LIBS})

entry_program(kordo-info-skewed ${KORDO_LOADER_SOURCE_DIR}/src/kordo-info.cpp ${CMAKE_CURRENT_LIST_DIR}/SkewedApiVersions.c
  $<TARGET_OBJECTS:kordo-library-mode-parts>)
target_compile_definitions(kordo-info-skewed PRIVATE
  KORDO_INFO_INCLUDE_DIR="${KORDO_INSTALLED_INCLUDE_DIR}"
  KORDO_INFO_LIB_DIR="${KORDO_INSTALLED_LIB_DIR}")
target_link_libraries(kordo-info-skewed PRIVATE kordo ${CMAKE_DL_LIBS})

# The sample program with a probe of what it hands to the runtime.
entry_program(vecdot-example-probe ${PROJECT_SOURCE_DIR}/src/vecdot-example.c ${CMAKE_CURRENT_LIST_DIR}/VecdotProbe.c)
kordo_link_entry_object(vecdot-example-probe kordo-main-wrapper)

set(ENTRY_TEST_DEFINITIONS
  ENTRY_LIBRARY_DIR="$<TARGET_FILE_DIR:kordo>"
  ENTRY_MAIN_PROGRAM="$<TARGET_FILE:entry-main-program>"
  ENTRY_MAIN_SKEWED="$<TARGET_FILE:entry-main-skewed>"
  ENTRY_TOOL_PROGRAM="$<TARGET_FILE:entry-tool-program>"
  ENTRY_TOOL_SKEWED="$<TARGET_FILE:entry-tool-skewed>"
  ENTRY_VECDOT_EXAMPLE="$<TARGET_FILE:vecdot-example>"
  ENTRY_VECDOT_PROBE="$<TARGET_FILE:vecdot-example-probe>"
  ENTRY_SIMULATED_LIBRARY_DIR="${KORDO_SIMULATED_BOARD_DIR}/lib"
  KORDO_INFO_PROGRAM="$<TARGET_FILE:kordo-info>"
  KORDO_INFO_SKEWED="$<TARGET_FILE:kordo-info-skewed>"
  KORDO_INFO_TEST_INCLUDE_DIR="${KORDO_INSTALLED_INCLUDE_DIR}"
  KORDO_INFO_TEST_LIB_DIR="${KORDO_INSTALLED_LIB_DIR}"
  KORDO_INFO_TEST_DEFAULT_CONFIG="${PROJECT_SOURCE_DIR}/config/kordo.toml")
set(ENTRY_TEST_PROGRAMS entry-main-program entry-main-skewed entry-tool-program entry-tool-skewed
  kordo-info kordo-info-skewed vecdot-example vecdot-example-probe fpga-simulated-libraries ${KORDO_VARIANTS})

kordo_add_test(loader-entry SOURCES ${CMAKE_CURRENT_LIST_DIR}/EntryTest.cpp LABELS loader)
if(KORDO_TESTS_EMULATED)
  set(entry_emulated 1)
else()
  set(entry_emulated 0)
endif()
target_compile_definitions(loader-entry PRIVATE ${ENTRY_TEST_DEFINITIONS} ENTRY_TEST_EMULATED=${entry_emulated})
add_dependencies(loader-entry ${ENTRY_TEST_PROGRAMS})

kordo_add_test(loader-kordo-info SOURCES ${CMAKE_CURRENT_LIST_DIR}/KordoInfoTest.cpp LABELS loader)
target_compile_definitions(loader-kordo-info PRIVATE ${ENTRY_TEST_DEFINITIONS})
add_dependencies(loader-kordo-info ${ENTRY_TEST_PROGRAMS})
