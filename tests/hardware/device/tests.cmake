# Accelerators, streams and the device C interface, on mock devices
# (MockDevices.hpp) that the hardware information takes in the FPGAs' place.
kordo_add_test(hardware-device-streams
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AcceleratorStreamTest.cpp
  LABELS hardware)
kordo_add_test(hardware-device-allocations
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeviceAllocationTest.cpp
  LABELS hardware)
kordo_add_test(hardware-device-concurrency
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeviceConcurrencyStressTest.cpp
  LABELS hardware stress)
kordo_add_test(hardware-device-accelerators
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AcceleratorRuntimeTest.cpp
  LABELS hardware stress)
kordo_add_test(hardware-device-api
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeviceAPITest.cpp
  LABELS hardware stress)
kordo_add_test(hardware-device-coherence
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeviceCoherenceStressTest.cpp
  LABELS hardware stress
  TIMEOUT 900)

# The shutdown with a program's spawned function still busy: one process
# per run.
add_executable(device-shutdown-probe ${CMAKE_CURRENT_LIST_DIR}/ShutdownProbe.cpp)
target_include_directories(device-shutdown-probe PRIVATE ${KORDO_TESTS_DIR} ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(device-shutdown-probe PRIVATE kordo-testcore kordo-test-loader-paths)
set_target_properties(device-shutdown-probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/helpers)
kordo_add_test(hardware-device-shutdown
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShutdownTest.cpp
  LABELS hardware stress)
add_dependencies(hardware-device-shutdown device-shutdown-probe)
target_compile_definitions(hardware-device-shutdown PRIVATE DEVICE_SHUTDOWN_PROBE="$<TARGET_FILE:device-shutdown-probe>")

# A C program against the installed interface, run through the build tree's
# loader and its variants.
if(KORDO_BUILD_VARIANTS)
  add_executable(device-interface-program ${CMAKE_CURRENT_LIST_DIR}/DeviceInterfaceProgram.c)
  target_compile_options(device-interface-program PRIVATE -std=c11 -pedantic-errors)
  target_include_directories(device-interface-program PRIVATE ${PROJECT_SOURCE_DIR}/include)
  kordo_link_entry_object(device-interface-program kordo-main-wrapper)
  target_link_libraries(device-interface-program PRIVATE Threads::Threads)
  set_target_properties(device-interface-program PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/helpers)
  kordo_add_test(hardware-device-interface
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeviceInterfaceTest.cpp
    LABELS hardware)
  add_dependencies(hardware-device-interface device-interface-program ${KORDO_VARIANTS})
  target_compile_definitions(hardware-device-interface PRIVATE DEVICE_INTERFACE_PROGRAM="$<TARGET_FILE:device-interface-program>")
endif()
