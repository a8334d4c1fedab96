# The FPGA tree's tests, and the simulated board that they, and every later
# FPGA test, run on.
set(FPGA_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})
set(FPGA_TEST_DATA_DIR ${FPGA_TEST_DIR}/data)

# The simulated board: the device-call layer's test implementation and the
# in-process model behind it, whose device files the driver's core answers.
add_library(fpga-simulated-board STATIC
  ${FPGA_TEST_DIR}/simulated-board/BoardFile.cpp
  ${FPGA_TEST_DIR}/simulated-board/DeviceCalls.cpp
  ${FPGA_TEST_DIR}/simulated-board/HardwareModel.cpp
  ${FPGA_TEST_DIR}/simulated-board/SimulatedBoard.cpp
  ${FPGA_TEST_DIR}/simulated-board/SimulatedFpga.cpp
  ${FPGA_TEST_DIR}/simulated-board/SimulatedMemory.cpp)
target_include_directories(fpga-simulated-board PUBLIC ${FPGA_TEST_DIR}/simulated-board)
target_link_libraries(fpga-simulated-board PUBLIC fpga-common-headers fpga-varda-core Threads::Threads)

# What the programs built over the simulated board add: their board comes
# from the file that $FPGA_SIMULATED_BOARD names.
add_library(fpga-simulated-process-board OBJECT ${FPGA_TEST_DIR}/simulated-board/ProcessBoard.cpp)
target_link_libraries(fpga-simulated-process-board PRIVATE fpga-simulated-board)

add_library(fpga-test-support STATIC ${FPGA_TEST_DIR}/support/BlockBuilder.cpp)
target_include_directories(fpga-test-support PUBLIC ${FPGA_TEST_DIR}/support)
target_link_libraries(fpga-test-support PUBLIC fpga-common-headers)

# The folder of the binaries built over the simulated board, which no
# install rule names.
set(KORDO_SIMULATED_BOARD_DIR ${CMAKE_BINARY_DIR}/simulated-board CACHE INTERNAL "")
add_executable(fpga-simulated-brelva)
kordo_fpga_link_brelva(fpga-simulated-brelva "fpga-simulated-process-board;fpga-simulated-board")
set_target_properties(fpga-simulated-brelva PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KORDO_SIMULATED_BOARD_DIR}/bin)

# The FPGA libraries over the simulated board, with the sonames of the
# installed ones, in ${KORDO_SIMULATED_BOARD_DIR}/lib: a program whose
# library search path names that folder first runs on the board.  The board
# itself is one shared library there (libkordo-simulated-board), so that the
# process has one board; each FPGA library holds its own device calls (they
# are hidden), which reach it.  Without $FPGA_SIMULATED_BOARD the board is
# the default one (DefaultBoard.cpp), written into share/ at build time.
add_executable(fpga-simulated-default-board ${FPGA_TEST_DIR}/simulated-board/DefaultBoard.cpp)
target_link_libraries(fpga-simulated-default-board PRIVATE fpga-test-support)
set(KORDO_SIMULATED_DEFAULT_BOARD ${KORDO_SIMULATED_BOARD_DIR}/share/default.board)
add_custom_command(OUTPUT ${KORDO_SIMULATED_DEFAULT_BOARD} ${KORDO_SIMULATED_BOARD_DIR}/share/default.bitinfo
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KORDO_SIMULATED_BOARD_DIR}/share
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:fpga-simulated-default-board> ${KORDO_SIMULATED_BOARD_DIR}/share
  DEPENDS fpga-simulated-default-board
  VERBATIM)
add_custom_target(fpga-simulated-default-board-files DEPENDS ${KORDO_SIMULATED_DEFAULT_BOARD})

add_library(fpga-simulated-board-shared SHARED
  ${FPGA_TEST_DIR}/simulated-board/BoardFile.cpp
  ${FPGA_TEST_DIR}/simulated-board/HardwareModel.cpp
  ${FPGA_TEST_DIR}/simulated-board/SimulatedBoard.cpp
  ${FPGA_TEST_DIR}/simulated-board/SimulatedFpga.cpp
  ${FPGA_TEST_DIR}/simulated-board/SimulatedMemory.cpp
  ${FPGA_TEST_DIR}/simulated-board/ProcessBoard.cpp)
target_include_directories(fpga-simulated-board-shared PUBLIC ${FPGA_TEST_DIR}/simulated-board)
target_compile_definitions(fpga-simulated-board-shared PRIVATE KORDO_SIMULATED_DEFAULT_BOARD="${KORDO_SIMULATED_DEFAULT_BOARD}")
set_target_properties(fpga-varda-core PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(fpga-simulated-board-shared PUBLIC fpga-common-headers Threads::Threads PRIVATE fpga-varda-core)
add_dependencies(fpga-simulated-board-shared fpga-simulated-default-board-files)
set_target_properties(fpga-simulated-board-shared PROPERTIES OUTPUT_NAME kordo-simulated-board
  LIBRARY_OUTPUT_DIRECTORY ${KORDO_SIMULATED_BOARD_DIR}/lib)

add_library(fpga-simulated-skarn SHARED ${FPGA_TEST_DIR}/simulated-board/DeviceCalls.cpp)
target_link_libraries(fpga-simulated-skarn PRIVATE fpga-skarn-objects fpga-simulated-board-shared)
add_library(fpga-simulated-mirtu SHARED ${FPGA_TEST_DIR}/simulated-board/DeviceCalls.cpp)
target_link_libraries(fpga-simulated-mirtu PRIVATE fpga-mirtu-objects fpga-bitinfo-pic fpga-simulated-board-shared
  fpga-simulated-skarn)
foreach(lib skarn mirtu)
  set_target_properties(fpga-simulated-${lib} PROPERTIES OUTPUT_NAME ${lib} VERSION 1.0.0 SOVERSION 1
    LIBRARY_OUTPUT_DIRECTORY ${KORDO_SIMULATED_BOARD_DIR}/lib)
  target_link_options(fpga-simulated-${lib} PRIVATE -Wl,--no-undefined)
endforeach()
add_custom_target(fpga-simulated-libraries DEPENDS fpga-simulated-mirtu fpga-simulated-skarn)

kordo_add_test(fpga-simulated-board-frame
  SOURCES ${FPGA_TEST_DIR}/simulated-board/SimulatedBoardTest.cpp
  LIBRARIES fpga-simulated-board fpga-test-support
  LABELS fpga)

kordo_add_test(fpga-simulated-board-driver
  SOURCES ${FPGA_TEST_DIR}/simulated-board/DriverFilesTest.cpp
  LIBRARIES fpga-simulated-board fpga-test-support
  LABELS fpga)

kordo_add_test(fpga-simulated-board-stress
  SOURCES ${FPGA_TEST_DIR}/simulated-board/SimulatedBoardStressTest.cpp
  LIBRARIES fpga-simulated-board fpga-test-support
  LABELS fpga stress)

# The kernel driver's core over a fake kernel.
add_library(fpga-varda-fake-host STATIC ${FPGA_TEST_DIR}/varda_fpga/FakeHost.cpp)
target_include_directories(fpga-varda-fake-host PUBLIC ${FPGA_TEST_DIR}/varda_fpga)
target_link_libraries(fpga-varda-fake-host PUBLIC fpga-varda-core)

kordo_add_test(fpga-varda-core-rules
  SOURCES ${FPGA_TEST_DIR}/varda_fpga/CoreTest.cpp
  LIBRARIES fpga-varda-fake-host fpga-test-support
  LABELS fpga)

kordo_add_test(fpga-varda-core-stress
  SOURCES ${FPGA_TEST_DIR}/varda_fpga/CoreStressTest.cpp
  LIBRARIES fpga-varda-fake-host fpga-test-support
  LABELS fpga stress)

kordo_add_test(fpga-common-bitinfo
  SOURCES ${FPGA_TEST_DIR}/common/BitinfoTest.cpp ${FPGA_TEST_DIR}/common/BitinfoDeviceTest.cpp
  LIBRARIES fpga-bitinfo fpga-simulated-board fpga-test-support
  LABELS fpga)

kordo_add_test(fpga-brelva-reader
  SOURCES ${FPGA_TEST_DIR}/brelva/BrelvaTest.cpp ${FPGA_TEST_DIR}/brelva/ReportTest.cpp
  LIBRARIES fpga-brelva-report fpga-bitinfo fpga-simulated-board fpga-test-support
  LABELS fpga)
target_compile_definitions(fpga-brelva-reader PRIVATE
  FPGA_SIMULATED_BRELVA="$<TARGET_FILE:fpga-simulated-brelva>"
  FPGA_TEST_DATA_DIR="${FPGA_TEST_DATA_DIR}")
add_dependencies(fpga-brelva-reader fpga-simulated-brelva)

# The shared header is plain C: a C program decodes a block through it.
add_executable(fpga-bitinfo-c ${FPGA_TEST_DIR}/common/bitinfo_c.c)
set_target_properties(fpga-bitinfo-c PROPERTIES
  C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_compile_options(fpga-bitinfo-c PRIVATE -Wpedantic)
target_link_libraries(fpga-bitinfo-c PRIVATE fpga-bitinfo fpga-device-calls)
add_test(NAME fpga-bitinfo-c COMMAND fpga-bitinfo-c)
set_tests_properties(fpga-bitinfo-c PROPERTIES LABELS fpga)

# What a user gets: the install holds no code of the simulated board, and
# the installed brelva, on a machine without the board, says it cannot open
# the device.  Needs the whole build, which it installs.
add_test(NAME fpga-installed
  COMMAND sh ${FPGA_TEST_DIR}/installed.sh ${CMAKE_BINARY_DIR} $<TARGET_FILE:fpga-simulated-brelva>
    "${CMAKE_CROSSCOMPILING_EMULATOR}")
set_tests_properties(fpga-installed PROPERTIES LABELS fpga TIMEOUT 300)

kordo_add_fuzz_target(fpga-brelva-fuzz
  SOURCES ${FPGA_TEST_DIR}/brelva/BrelvaFuzz.cpp
  LIBRARIES fpga-brelva-report fpga-bitinfo fpga-device-calls
  CORPUS ${FPGA_TEST_DATA_DIR}/blocks
  SECONDS 60)

# The kernel module, as built for each architecture (fpga/varda_fpga/module.cmake).
if(KORDO_VARDA_FPGA_MODULES)
  foreach(arch amd64 armhf)
    if(arch STREQUAL "amd64")
      set(machine "Advanced Micro Devices X86-64")
      set(release ${KORDO_VARDA_FPGA_AMD64_RELEASE})
    else()
      set(machine "ARM")
      set(release ${KORDO_VARDA_FPGA_ARMHF_RELEASE})
    endif()
    add_test(NAME fpga-varda-module-${arch}
      COMMAND sh ${FPGA_TEST_DIR}/varda_fpga/module-info.sh ${CMAKE_BINARY_DIR}/varda_fpga/${arch}/varda_fpga.ko
        ${machine} ${release})
    set_tests_properties(fpga-varda-module-${arch} PROPERTIES LABELS "fpga;no-emulation")
  endforeach()

  # The boot tests: each boots a Debian kernel of the headers' version under
  # qemu-system (TCG), loads the module from a busybox initramfs and runs a
  # static test program there (tests/fpga/varda_fpga/guest/boot.sh).  They
  # run their own emulator, so the emulated stage leaves them out.
  set(guest_dir ${CMAKE_BINARY_DIR}/varda_fpga/guest)
  set(guest_source ${FPGA_TEST_DIR}/varda_fpga/guest/guest-test.c)
  add_executable(fpga-varda-guest-test-amd64 ${guest_source})
  target_link_libraries(fpga-varda-guest-test-amd64 PRIVATE fpga-common-headers)
  target_link_options(fpga-varda-guest-test-amd64 PRIVATE -static)
  set_target_properties(fpga-varda-guest-test-amd64 PROPERTIES POSITION_INDEPENDENT_CODE OFF
    RUNTIME_OUTPUT_DIRECTORY ${guest_dir})
  add_custom_command(OUTPUT ${guest_dir}/fpga-varda-guest-test-armhf
    COMMAND arm-linux-gnueabihf-gcc-12 -static -O2 -Wall -Wextra -Werror -I${CMAKE_SOURCE_DIR}/fpga/common
      -o ${guest_dir}/fpga-varda-guest-test-armhf ${guest_source}
    DEPENDS ${guest_source} ${CMAKE_SOURCE_DIR}/fpga/common/device-files.h
    COMMENT "Building the armhf boot test's program"
    VERBATIM)
  add_executable(fpga-varda-guest-block ${FPGA_TEST_DIR}/varda_fpga/guest/GuestBlock.cpp)
  target_link_libraries(fpga-varda-guest-block PRIVATE fpga-test-support)
  add_custom_command(OUTPUT ${guest_dir}/block.bin
    COMMAND fpga-varda-guest-block ${guest_dir}/block.bin
    DEPENDS fpga-varda-guest-block
    VERBATIM)
  add_custom_target(fpga-varda-guest-armhf-files ALL
    DEPENDS ${guest_dir}/fpga-varda-guest-test-armhf ${guest_dir}/block.bin)

  set(boot sh ${FPGA_TEST_DIR}/varda_fpga/guest/boot.sh)
  set(amd64_kernel ${KORDO_KERNEL_ROOT}/amd64/linux-image/boot/vmlinuz-${KORDO_VARDA_FPGA_AMD64_RELEASE})
  set(armhf_kernel ${KORDO_KERNEL_ROOT}/armhf/linux-image/boot/vmlinuz-${KORDO_VARDA_FPGA_ARMHF_RELEASE})
  set(armhf_busybox ${KORDO_KERNEL_ROOT}/armhf/busybox/bin/busybox)
  add_test(NAME fpga-varda-guest-amd64
    COMMAND ${boot} amd64 ${amd64_kernel} ${CMAKE_BINARY_DIR}/varda_fpga/amd64-test/varda_fpga.ko
      $<TARGET_FILE:fpga-varda-guest-test-amd64> /bin/busybox ${guest_dir}/amd64)
  add_test(NAME fpga-varda-guest-armhf
    COMMAND ${boot} armhf ${armhf_kernel} ${CMAKE_BINARY_DIR}/varda_fpga/armhf/varda_fpga.ko
      ${guest_dir}/fpga-varda-guest-test-armhf ${armhf_busybox} ${guest_dir}/armhf)
  # The same with a block in the device tree: the real kernel's mappings.
  add_test(NAME fpga-varda-guest-armhf-block
    COMMAND ${boot} armhf ${armhf_kernel} ${CMAKE_BINARY_DIR}/varda_fpga/armhf/varda_fpga.ko
      ${guest_dir}/fpga-varda-guest-test-armhf ${armhf_busybox} ${guest_dir}/armhf-block ${guest_dir}/block.bin)
  set_tests_properties(fpga-varda-guest-amd64 fpga-varda-guest-armhf fpga-varda-guest-armhf-block PROPERTIES
    LABELS "fpga;no-emulation" TIMEOUT 300)
endif()

# The DMA memory library, over the simulated board.
kordo_add_test(fpga-skarn
  SOURCES ${FPGA_TEST_DIR}/libskarn/SkarnTest.cpp
  LIBRARIES fpga-skarn-objects fpga-simulated-board fpga-test-support
  LABELS fpga)

kordo_add_test(fpga-skarn-stress
  SOURCES ${FPGA_TEST_DIR}/libskarn/SkarnStressTest.cpp
  LIBRARIES fpga-skarn-objects fpga-simulated-board fpga-test-support
  LABELS fpga stress)

# Each library's header is plain C: a C program uses it, linked against the
# shared library as a user's program is (on this machine, without the board).
foreach(lib skarn mirtu)
  add_executable(fpga-${lib}-c ${FPGA_TEST_DIR}/lib${lib}/${lib}_c.c)
  set_target_properties(fpga-${lib}-c PROPERTIES
    C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_options(fpga-${lib}-c PRIVATE -Wpedantic)
  target_link_libraries(fpga-${lib}-c PRIVATE ${lib})
  add_test(NAME fpga-${lib}-c COMMAND fpga-${lib}-c)
  set_tests_properties(fpga-${lib}-c PROPERTIES LABELS fpga)
endforeach()

# The FPGA task library over the simulated board and its hardware model.
kordo_add_test(fpga-mirtu
  SOURCES ${FPGA_TEST_DIR}/libmirtu/MirtuTest.cpp ${FPGA_TEST_DIR}/libmirtu/MirtuSpawnTest.cpp
  LIBRARIES fpga-mirtu-objects fpga-skarn-objects fpga-bitinfo fpga-simulated-board fpga-test-support
  LABELS fpga)

kordo_add_test(fpga-mirtu-stress
  SOURCES ${FPGA_TEST_DIR}/libmirtu/MirtuStressTest.cpp
  LIBRARIES fpga-mirtu-objects fpga-skarn-objects fpga-bitinfo fpga-simulated-board fpga-test-support
  LABELS fpga stress)
