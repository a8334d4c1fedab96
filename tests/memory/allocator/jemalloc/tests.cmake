# The allocator's executable defines its own kordo_je_mallocx and
# kordo_je_sdallocx (JemallocSeam), which record and can fail a call.
kordo_add_test(memory-allocator
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MemoryAllocatorTest.cpp ${CMAKE_CURRENT_LIST_DIR}/JemallocSeam.cpp
  LABELS memory)
kordo_add_test(memory-allocator-stress
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MemoryAllocatorStressTest.cpp
  LABELS memory stress)
