# The FPGA accelerator and the FPGA C interface over the simulated board, in
# process.  A small pool: the board's DMA memory is mapped in the process
# (the emulated stage has 4 GiB of address space).
kordo_add_test(hardware-device-fpga
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FPGAAcceleratorTest.cpp ${CMAKE_CURRENT_LIST_DIR}/FPGADeviceAPITest.cpp
  LIBRARIES fpga-test-support
  LABELS hardware fpga)
kordo_add_test(hardware-device-fpga-stress
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FPGADrainStressTest.cpp
  LIBRARIES fpga-test-support
  LABELS hardware fpga stress)
set_tests_properties(hardware-device-fpga hardware-device-fpga-stress PROPERTIES
  ENVIRONMENT "KORDO_CONFIG_OVERRIDE=devices.fpga.requested_fpga_memory=64M")

# The sample program and a program of the FPGA C interface, run through the
# build tree's loader and its variants on the simulated board's libraries.
if(KORDO_BUILD_VARIANTS)
  add_executable(fpga-interface-program ${CMAKE_CURRENT_LIST_DIR}/FPGAProgram.c)
  target_compile_options(fpga-interface-program PRIVATE -std=c11)
  target_include_directories(fpga-interface-program PRIVATE ${PROJECT_SOURCE_DIR}/include)
  kordo_link_entry_object(fpga-interface-program kordo-main-wrapper)
  set_target_properties(fpga-interface-program PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/helpers)
  kordo_add_test(hardware-device-fpga-programs
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FPGAProgramTest.cpp
    LIBRARIES fpga-test-support
    LABELS hardware fpga
    TIMEOUT 900)
  if(KORDO_TESTS_EMULATED)
    set(fpga_emulated 1)
  else()
    set(fpga_emulated 0)
  endif()
  target_compile_definitions(hardware-device-fpga-programs PRIVATE
    FPGA_SAMPLE_PROGRAM="$<TARGET_FILE:vecdot-example>"
    FPGA_INTERFACE_PROGRAM="$<TARGET_FILE:fpga-interface-program>"
    FPGA_SIMULATED_LIBRARY_DIR="${KORDO_SIMULATED_BOARD_DIR}/lib"
    FPGA_PROGRAM_TEST_EMULATED=${fpga_emulated})
  add_dependencies(hardware-device-fpga-programs vecdot-example fpga-interface-program fpga-simulated-libraries
    ${KORDO_VARIANTS})

  # A program whose accelerator asks the host for tasks, on a board of
  # its own; the traced run is sorted and replayed.
  add_executable(reverse-offload-program ${CMAKE_CURRENT_LIST_DIR}/ReverseOffloadProgram.c)
  target_compile_options(reverse-offload-program PRIVATE -std=c11)
  target_include_directories(reverse-offload-program PRIVATE ${PROJECT_SOURCE_DIR}/include)
  kordo_link_entry_object(reverse-offload-program kordo-main-wrapper)
  set_target_properties(reverse-offload-program PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/helpers)
  kordo_add_test(hardware-device-fpga-reverse-offload-programs
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReverseOffloadProgramTest.cpp
    LIBRARIES fpga-test-support lumo-test-support
    LABELS hardware fpga
    TIMEOUT 900)
  target_compile_definitions(hardware-device-fpga-reverse-offload-programs PRIVATE
    REVERSE_OFFLOAD_PROGRAM="$<TARGET_FILE:reverse-offload-program>"
    FPGA_SIMULATED_LIBRARY_DIR="${KORDO_SIMULATED_BOARD_DIR}/lib"
    LUMOSORT="$<TARGET_FILE:lumosort>"
    LUMOEMU="$<TARGET_FILE:lumoemu>"
    LUMO_SHIPPED_CONFIG_DIR="${PROJECT_SOURCE_DIR}/config/lumo")
  add_dependencies(hardware-device-fpga-reverse-offload-programs reverse-offload-program fpga-simulated-libraries
    lumosort lumoemu ${KORDO_VARIANTS})
endif()

# The reverse-offload and hardware-instrumentation services, the hooks read
# through the recording back-end.  The model runs as a thread beside the
# services, and the threaded loop runs beside both: at least three CPUs.
kordo_add_test(hardware-device-fpga-services
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FPGAServicesTest.cpp
  LIBRARIES fpga-test-support
  CORE recording
  LABELS hardware fpga stress)
set_tests_properties(hardware-device-fpga-services PROPERTIES
  ENVIRONMENT "KORDO_CONFIG_OVERRIDE=devices.fpga.requested_fpga_memory=64M")
