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
