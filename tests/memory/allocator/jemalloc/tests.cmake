# The allocator's executable defines its own kordo_je_mallocx and
# kordo_je_sdallocx (JemallocSeam), which record and can fail a call.
kordo_add_test(memory-allocator
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MemoryAllocatorTest.cpp ${CMAKE_CURRENT_LIST_DIR}/JemallocSeam.cpp
  LABELS memory)
kordo_add_test(memory-allocator-stress
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MemoryAllocatorStressTest.cpp
  LABELS memory stress)
# The allocator's assertions live in inline header code, which these files
# compile themselves: keep them, as the debug runtime does.
target_compile_options(memory-allocator PRIVATE -UNDEBUG)
