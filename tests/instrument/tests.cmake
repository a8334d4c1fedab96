# The hook interface, compiled against both back-ends from one table of
# calls, so the two cannot drift apart.
kordo_add_test(instrument-null
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/null/NullInstrumentTest.cpp
  LABELS instrument)

kordo_add_test(instrument-recording
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/recording/RecordingInstrumentTest.cpp
  CORE recording
  LABELS instrument stress)

# A back-end hook that does not match the hook list must not compile: each
# case compiles backend-check/ (a back-end over the null one's types) with
# one faulty hook and passes when the compiler rejects it for that hook; the
# case "correct" writes hooks in every way a back-end may and must compile.
# <case>|<what the compiler's output must name>
set(kordo_backend_checks
  "correct|"
  "convertible-parameter|enterSubmitTask"
  "missing-parameter|threadWillSuspend"
  "extra-parameter|startTask"
  "value-for-reference|upgradedDataAccess"
  "other-result|createdCPU"
  "misspelt-name|startTsk"
  "late-specialisation|addCPUs.*after instantiation")
foreach(check IN LISTS kordo_backend_checks)
  string(REPLACE "|" ";" check "${check}")
  list(GET check 0 case)
  list(GET check 1 expected)
  string(TOUPPER "KORDO_CHECK_${case}" define)
  string(REPLACE "-" "_" define "${define}")
  add_test(NAME instrument-backend-check-${case}
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++17 -fsyntax-only -Wall -Wextra -Werror -D${define}
      -I${KORDO_SOURCE_DIR}/instrument/api
      -I${CMAKE_CURRENT_LIST_DIR}/backend-check
      -I${KORDO_SOURCE_DIR}/instrument/null
      -I${KORDO_SOURCE_DIR}
      ${CMAKE_CURRENT_LIST_DIR}/backend-check/BackendCheck.cpp)
  set_tests_properties(instrument-backend-check-${case} PROPERTIES LABELS instrument)
  if(expected)
    set_tests_properties(instrument-backend-check-${case} PROPERTIES
      PASS_REGULAR_EXPRESSION "error.*${expected}")
  endif()
endforeach()

# The trace back-end, on the test core over it (CORE lumo).  The checker of
# trace directories builds on the liblumo tests' stream reader.
add_library(lumo-trace-checker STATIC ${CMAKE_CURRENT_LIST_DIR}/lumo/TraceChecker.cpp)
target_link_libraries(lumo-trace-checker PUBLIC lumo-test-support)

kordo_add_test(instrument-lumo-checker
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lumo/TraceCheckerTest.cpp
  LIBRARIES lumo-trace-checker
  LABELS instrument lumo)

# Hook cases of other levels than the default run in a new process of the
# test itself, with the level in the override.
kordo_add_test(instrument-lumo-hooks
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lumo/LumoHooksTest.cpp
  CORE lumo
  LIBRARIES lumo-trace-checker
  LABELS instrument lumo)
target_compile_definitions(instrument-lumo-hooks PRIVATE LUMO_HOOKS_TEST_PROGRAM="$<TARGET_FILE:instrument-lumo-hooks>")

kordo_add_test(instrument-lumo-races
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lumo/LumoRaceTest.cpp
  CORE lumo
  LIBRARIES lumo-trace-checker
  LABELS instrument lumo stress)

# Programs on the runtime over the trace back-end, one process per run.
add_executable(trace-probe ${CMAKE_CURRENT_LIST_DIR}/lumo/TraceProbe.cpp)
target_include_directories(trace-probe PRIVATE ${KORDO_TESTS_DIR})
target_link_libraries(trace-probe PRIVATE kordo-testcore-lumo kordo-test-loader-paths)
set_target_properties(trace-probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/helpers)

kordo_add_test(instrument-lumo-runtime
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lumo/TracedRuntimeTest.cpp
  CORE lumo
  LIBRARIES lumo-trace-checker
  LABELS instrument lumo stress)
add_dependencies(instrument-lumo-runtime trace-probe)
target_compile_definitions(instrument-lumo-runtime PRIVATE TRACE_PROBE="$<TARGET_FILE:trace-probe>")

# Every variant exports the same functions, whatever its back-end: the
# loader resolves each by name in whichever variant it opened.
if(KORDO_VARIANTS)
  set(variant_files "")
  foreach(variant IN LISTS KORDO_VARIANTS)
    list(APPEND variant_files $<TARGET_FILE:${variant}>)
  endforeach()
  add_test(NAME instrument-variant-exports
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} "-DVARIANTS=${variant_files}"
      -P ${CMAKE_CURRENT_LIST_DIR}/VariantExports.cmake)
  set_tests_properties(instrument-variant-exports PROPERTIES LABELS instrument)
endif()

kordo_add_test(instrument-support
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/support/ThreadLocalSupportTest.cpp
  CORE lumo
  LIBRARIES lumo-test-support
  LABELS instrument)

# A traced run from the installed tree, as a new user makes one.  It installs
# the tree and builds a program with the C compiler at test time: natively
# only (under emulation that compiler's programs are the target's).
if(KORDO_VARIANTS AND NOT KORDO_TESTS_EMULATED)
  kordo_add_test(instrument-lumo-installed
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/lumo/InstalledTraceTest.cpp
    LIBRARIES lumo-trace-checker
    LABELS instrument lumo no-emulation)
  target_compile_definitions(instrument-lumo-installed PRIVATE
    CMAKE_COMMAND="${CMAKE_COMMAND}"
    KORDO_BUILD_DIR="${CMAKE_BINARY_DIR}"
    KORDO_INSTALL_PREFIX="${CMAKE_INSTALL_PREFIX}"
    KORDO_C_COMPILER="${CMAKE_C_COMPILER}"
    TRACED_PROGRAM_SOURCE="${CMAKE_CURRENT_LIST_DIR}/lumo/traced_program.c")
  add_dependencies(instrument-lumo-installed ${KORDO_VARIANTS} kordo-installed kordo-main-wrapper lumo)
endif()
