# The FPGA tree's tests, and the simulated board that they, and every later
# FPGA test, run on.
set(FPGA_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})
set(FPGA_TEST_DATA_DIR ${FPGA_TEST_DIR}/data)

# The simulated board: the device-call layer's test implementation and the
# in-process model behind it.
add_library(fpga-simulated-board STATIC
  ${FPGA_TEST_DIR}/simulated-board/BitinfoDevice.cpp
  ${FPGA_TEST_DIR}/simulated-board/BoardFile.cpp
  ${FPGA_TEST_DIR}/simulated-board/DeviceCalls.cpp
  ${FPGA_TEST_DIR}/simulated-board/SimulatedBoard.cpp
  ${FPGA_TEST_DIR}/simulated-board/SimulatedMemory.cpp)
target_include_directories(fpga-simulated-board PUBLIC ${FPGA_TEST_DIR}/simulated-board)
target_link_libraries(fpga-simulated-board PUBLIC fpga-common-headers Threads::Threads)

# What the programs built over the simulated board add: their board comes
# from the file that $KORDO_SIMULATED_BOARD names.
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

kordo_add_test(fpga-simulated-board-frame
  SOURCES ${FPGA_TEST_DIR}/simulated-board/SimulatedBoardTest.cpp
  LIBRARIES fpga-simulated-board fpga-test-support
  LABELS fpga)

kordo_add_test(fpga-simulated-board-stress
  SOURCES ${FPGA_TEST_DIR}/simulated-board/SimulatedBoardStressTest.cpp
  LIBRARIES fpga-simulated-board fpga-test-support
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
