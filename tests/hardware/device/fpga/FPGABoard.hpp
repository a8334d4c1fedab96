#ifndef KORDO_TESTS_FPGA_BOARD_RUNTIME_HPP
#define KORDO_TESTS_FPGA_BOARD_RUNTIME_HPP

// The hardware information brought up in-process over a simulated board:
// two vecdotExample accelerators, one addOne accelerator, instrumentation
// and the counter, the model running as a thread.  An FPGA task type is
// registered first, so that the FPGA device exists.  The tests' list sets
// devices.fpga.requested_fpga_memory low through KORDO_CONFIG_OVERRIDE.

#include <gtest/gtest.h>

#include <cstdint>

#include "BlockBuilder.hpp"
#include "HardwareModel.hpp"
#include "SimulatedBoard.hpp"
#include "hardware/HardwareInfo.hpp"
#include "hardware/device/fpga/FPGAAccelerator.hpp"
#include "hardware/hwinfo/DeviceInfo.hpp"
#include "hardware/hwinfo/TopologySource.hpp"
#include "kordo.h"
#include "tasks/TaskInfoManager.hpp"

namespace FPGABoardTest {
	const uint64_t VecdotType = ((uint64_t) 1 << 32) | simple_hash_str("vecdotExample");
	const uint64_t AddOneType = ((uint64_t) 1 << 32) | simple_hash_str("addOne");

	inline fpga_test::BlockBuilder defaultBlock()
	{
		return fpga_test::BlockBuilder()
			.types({{2, VecdotType, 300000, "vecdotExample"}, {1, AddOneType, 300000, "addOne"}})
			.feature(BIT_FEATURE_INST)
			.feature(BIT_FEATURE_HWCOUNTER)
			.cmdIn(0xA0000000, 64)
			.cmdOut(0xA0100000, 64)
			.managedRstn(0xA0400000)
			.hwcounter(0xA0500000);
	}

	//! A registered FPGA task type with the given device function.
	struct FPGAType {
		kordo_task_implementation_info_t implementation;
		kordo_task_info_t info;

		explicit FPGAType(const char *function, const char *label = "fpga-test")
		{
			implementation = kordo_task_implementation_info_t();
			implementation.device_type_id = kordo_fpga_device;
			implementation.task_type_label = label;
			implementation.declaration_source = "FPGABoard.hpp";
			implementation.device_function_name = function;
			info = kordo_task_info_t();
			info.implementation_count = 1;
			info.implementations = &implementation;
			kordo_register_task_info(&info);
		}
	};

	class BoardFixture : public ::testing::Test {
	protected:
		simboard::BoardGuard _guard;
		simboard::ModelBoard _board;
		FPGAAccelerator *_accelerator = nullptr;

		//! The board's bitstream and kernels; a fixture may change them.
		virtual fpga_test::BlockBuilder block()
		{
			return defaultBlock();
		}

		virtual void registerKernels(simboard::HardwareModel &model)
		{
			model.registerKernel(VecdotType, simboard::kernels::vecdot());
			model.registerKernel(AddOneType, simboard::kernels::addOne());
		}

		void SetUp() override
		{
			static FPGAType vecdot("vecdotExample");
			simboard::BoardSpec spec;
			spec._block = block().bytes();
			spec._dmaLimit = 256 << 20;
			_board = simboard::attachModelBoard(spec);
			registerKernels(*_board._model);
			_board._model->setFrequency(100000000);
			_board._model->start();
			TopologySource::useHost();
			HardwareInfo::initialize();
			DeviceInfo *info = HardwareInfo::getDeviceInfo(kordo_fpga_device);
			ASSERT_EQ(info->getDeviceCount(), 1u);
			_accelerator = (FPGAAccelerator *) info->getAccelerators()[0];
		}

		void TearDown() override
		{
			HardwareInfo::shutdown();
			_board._model->stop();
			_board._model.reset();
			_board._fpga.reset();
			EXPECT_TRUE(_guard.nothingLeft()) << "something is left open, mapped or allocated";
		}

		uint8_t *dma(void *deviceAddress, size_t length)
		{
			return _board._fpga->dmaMemory((uint32_t) (uintptr_t) deviceAddress, length);
		}
	};
}

#endif // KORDO_TESTS_FPGA_BOARD_RUNTIME_HPP
