# The device directory: registration on large maps, and what the directory
# adds to host-only programs.  The mock devices come from the tests.
if(TARGET kordo-test-loader-paths)
  kordo_add_benchmark(hardware-device-directory-costs
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeviceDirectoryBenchmark.cpp)
  target_include_directories(hardware-device-directory-costs PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()

# The broadcaster's collectives on three mock devices, beside plain memcpy.
if(TARGET kordo-test-loader-paths)
  kordo_add_benchmark(hardware-broadcaster-collectives
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/BroadcasterBenchmark.cpp)
  target_include_directories(hardware-broadcaster-collectives PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
