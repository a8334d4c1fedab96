# The FPGA accelerator and the FPGA C interface over the simulated board, in
# process.  A small pool: the board's DMA memory is mapped in the process
# (the emulated stage has 4 GiB of address space).
kordo_add_test(hardware-device-fpga
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FPGAAcceleratorTest.cpp ${CMAKE_CURRENT_LIST_DIR}/FPGADeviceAPITest.cpp
  LIBRARIES fpga-test-support
  LABELS hardware fpga)
set_tests_properties(hardware-device-fpga PROPERTIES
  ENVIRONMENT "KORDO_CONFIG_OVERRIDE=devices.fpga.requested_fpga_memory=64M")
