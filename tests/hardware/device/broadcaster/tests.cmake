# The broadcaster over a cluster of three mock devices (MockDevices.hpp),
# through the distributed interface and the real runtime.
kordo_add_test(hardware-device-broadcaster
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BroadcasterTest.cpp
  LABELS hardware stress)

# A program of the distributed interface, run through the build tree's
# loader and its variants on the simulated board's libraries.
if(KORDO_BUILD_VARIANTS)
  add_executable(broadcast-program ${CMAKE_CURRENT_LIST_DIR}/BroadcastProgram.c)
  target_compile_options(broadcast-program PRIVATE -std=c11)
  target_include_directories(broadcast-program PRIVATE ${PROJECT_SOURCE_DIR}/include)
  kordo_link_entry_object(broadcast-program kordo-main-wrapper)
  set_target_properties(broadcast-program PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/helpers)
  kordo_add_test(hardware-device-broadcaster-programs
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/BroadcastProgramTest.cpp
    LIBRARIES fpga-test-support
    LABELS hardware fpga
    TIMEOUT 600)
  target_compile_definitions(hardware-device-broadcaster-programs PRIVATE
    BROADCAST_PROGRAM="$<TARGET_FILE:broadcast-program>"
    FPGA_SIMULATED_LIBRARY_DIR="${KORDO_SIMULATED_BOARD_DIR}/lib")
  add_dependencies(hardware-device-broadcaster-programs broadcast-program fpga-simulated-libraries ${KORDO_VARIANTS})
endif()
