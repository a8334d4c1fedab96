# The lowlevel tests check the runtime's invariants too (destroyed-while-held
# locks, Boost's assertions), so they are compiled with assertions whatever
# the build type.
function(kordo_lowlevel_test name source)
  kordo_add_test(${name} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${source} ${ARGN})
  target_compile_options(${name} PRIVATE -UNDEBUG)
endfunction()

kordo_lowlevel_test(lowlevel-fatal-error-handler FatalErrorHandlerTest.cpp LABELS lowlevel stress)
kordo_lowlevel_test(lowlevel-spin-lock SpinLockTest.cpp LABELS lowlevel stress)
kordo_lowlevel_test(lowlevel-ticket-spin-lock TicketSpinLockTest.cpp LABELS lowlevel stress)
kordo_lowlevel_test(lowlevel-rw-spin-lock RWSpinLockTest.cpp LABELS lowlevel stress)
kordo_lowlevel_test(lowlevel-lock-mutual-exclusion LockMutualExclusionTest.cpp LABELS lowlevel stress)
kordo_lowlevel_test(lowlevel-padded PaddedTest.cpp LABELS lowlevel)
