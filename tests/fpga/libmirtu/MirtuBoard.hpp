#ifndef KORDO_TESTS_FPGA_MIRTU_BOARD_HPP
#define KORDO_TESTS_FPGA_MIRTU_BOARD_HPP

// The boards of libmirtu's tests: a block with the queues, reset register
// and counter at fixed addresses, and the hardware model behind them.
#include <cstdint>
#include <vector>

#include "BlockBuilder.hpp"
#include "HardwareModel.hpp"

namespace mirtu_test {

constexpr uint64_t CmdIn = 0xA0000000, CmdOut = 0xA0100000, SpawnIn = 0xA0200000, SpawnOut = 0xA0300000,
	Rstn = 0xA0400000, Counter = 0xA0500000;

// Accelerator kinds in bits 32-39: 1 for FPGA tasks.
constexpr uint64_t VecdotType = 0x10000B0D0, AddOneType = 0x1000000A1, NeverType = 0x1000000FF;

//! A board with the given types and subqueue lengths (in words).
inline fpga_test::BlockBuilder board(std::vector<fpga_test::AccType> types, uint32_t cmdInLength = 64,
	uint32_t cmdOutLength = 64)
{
	return fpga_test::BlockBuilder()
		.types(std::move(types))
		.cmdIn(CmdIn, cmdInLength)
		.cmdOut(CmdOut, cmdOutLength)
		.managedRstn(Rstn)
		.hwcounter(Counter);
}

//! Two addOne accelerators and one that never finishes.
inline fpga_test::BlockBuilder smallBoard(uint32_t cmdInLength = 64, uint32_t cmdOutLength = 64)
{
	return board({{2, AddOneType, 200000, "addOne"}, {1, NeverType, 100000, "never"}}, cmdInLength, cmdOutLength);
}

inline simboard::ModelBoard attachBoard(const fpga_test::BlockBuilder &block, uint64_t dmaLimit = 64 << 20)
{
	simboard::BoardSpec spec;
	spec._block = block.bytes();
	spec._dmaLimit = dmaLimit;
	simboard::ModelBoard board = simboard::attachModelBoard(spec);
	board._model->registerKernel(VecdotType, simboard::kernels::vecdot());
	board._model->registerKernel(AddOneType, simboard::kernels::addOne());
	board._model->registerKernel(NeverType, simboard::kernels::never());
	return board;
}

} // namespace mirtu_test

#endif // KORDO_TESTS_FPGA_MIRTU_BOARD_HPP
