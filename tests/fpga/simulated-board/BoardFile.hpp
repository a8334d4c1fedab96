#ifndef KORDO_TESTS_FPGA_BOARD_FILE_HPP
#define KORDO_TESTS_FPGA_BOARD_FILE_HPP

// A board described in a file, for the programs built over the simulated
// board (ProcessBoard.cpp reads it from $FPGA_SIMULATED_BOARD).  One item a
// line; '#' starts a comment:
//
//   bitinfo <block file> [<supported version>]
//   fault <operation> <device file, or - for any> <n-th call> <error>
//   dma-limit <bytes>                  the last block's FPGA: its DMA cap
//   kernel <40-bit type> <name>        a kernel of HardwareModel.hpp's kernels::byName
//   model [<counter frequency>]        starts the hardware model's thread
//                                      (100 MHz by default); the board's
//                                      counter then counts at it
//
// A block file is relative to the description's folder; an operation is one
// of operationName's; an error is a name (ENOENT) or a number.
#include <string>
#include <vector>

#include "SimulatedBoard.hpp"

namespace simboard {

//! Sets the process's board up as the file describes: true, or false with
//! what is wrong in error.
bool loadBoardFile(const std::string &path, std::string &error);

//! The error number of a name such as "ENOENT" (or of a number); 0 if none.
int errorFromName(const std::string &name);
//! The name of an error number that errorFromName knows, else the number.
std::string errorName(int error);

} // namespace simboard

#endif // KORDO_TESTS_FPGA_BOARD_FILE_HPP
