// The FPGA accelerator's share of an FPGA task and its copies, in process on
// the simulated board's threaded hardware model (the runtime's FPGA code
// over the benchmarks' core).
//
// Task cycle: the accelerator's own steps of one task (the environment and
// its hardware task, the argument words, submit, and the drain that finds
// it finished), with one and two accelerators of the task's type, in
// microseconds per task and tasks per second, with the model's own share
// (its thread's time in passes that did work) apart.
//
// Copies: copy_in and copy_out in the "sync" and "async" modes, from 4 KiB
// to 16 MiB, as MB/s and as a ratio to a plain memcpy of the same bytes in
// the same run, the ceiling on this board.  Not "forced async": each of its
// copies is a spawned task, and this program has no scheduler.
//
//   fpga-offload [tasks]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BlockBuilder.hpp"
#include "HardwareModel.hpp"
#include "SimulatedBoard.hpp"
#include "hardware/HardwareInfo.hpp"
#include "hardware/device/fpga/FPGAAccelerator.hpp"
#include "hardware/hwinfo/DeviceInfo.hpp"
#include "hardware/hwinfo/TopologySource.hpp"
#include "kordo.h"
#include "tasks/TaskInfoManager.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start)
{
	return std::chrono::duration<double>(Clock::now() - start).count();
}

const uint64_t VecdotType = ((uint64_t) 1 << 32) | simple_hash_str("vecdotExample");

kordo_task_implementation_info_t implementation;
kordo_task_info_t info;
int sizes[3] = {4, 4, 4};
int offsets[3] = {0, 4, 8};
int indices[3] = {0, 1, 2};

struct Board {
	simboard::ModelBoard _board;
	FPGAAccelerator *_accelerator;

	explicit Board(unsigned accelerators)
	{
		simboard::Board::get().reset();
		simboard::BoardSpec spec;
		spec._block = fpga_test::BlockBuilder()
			.types({{accelerators, VecdotType, 300000, "vecdotExample"}})
			.cmdIn(0xA0000000, 64)
			.cmdOut(0xA0100000, 64)
			.managedRstn(0xA0400000)
			.hwcounter(0xA0500000)
			.bytes();
		spec._dmaLimit = (uint64_t) 2 << 30;
		_board = simboard::attachModelBoard(spec);
		_board._model->registerKernel(VecdotType, simboard::kernels::vecdot());
		_board._model->setFrequency(100000000);
		_board._model->start();
		TopologySource::useHost();
		HardwareInfo::initialize();
		_accelerator = (FPGAAccelerator *) HardwareInfo::getDeviceInfo(kordo_fpga_device)->getAccelerators()[0];
	}

	~Board()
	{
		HardwareInfo::shutdown();
		_board._model->stop();
	}
};

void taskCycle(unsigned accelerators, unsigned tasks)
{
	Board board(accelerators);
	FPGAAccelerator *accelerator = board._accelerator;
	uint32_t args[3];
	for (int k = 0; k < 3; k++) {
		void *address = accelerator->accel_allocate(128).first;
		memset(board._board._fpga->dmaMemory((uint32_t) (uintptr_t) address, 128), 0, 128);
		args[k] = (uint32_t) (uintptr_t) address;
	}
	const uint64_t busyBefore = board._board._model->busyNanoseconds();
	const auto start = Clock::now();
	// Up to one task in flight per accelerator, as a stream each would.
	std::vector<DeviceEnvironment> environments(accelerators);
	std::vector<AcceleratorStream::predicate_t> finished(accelerators);
	unsigned submitted = 0, done = 0;
	while (done < tasks) {
		for (unsigned slot = 0; slot < accelerators; slot++) {
			if (finished[slot] && finished[slot]()) {
				finished[slot] = nullptr;
				done++;
			}
			if (!finished[slot] && submitted < tasks) {
				accelerator->generateDeviceEvironment(environments[slot], &implementation);
				accelerator->submitDevice(environments[slot], args, &info, nullptr);
				finished[slot] = accelerator->getDeviceSubmissionFinished(environments[slot]);
				submitted++;
			}
		}
	}
	const double wall = seconds(start);
	const double model = (board._board._model->busyNanoseconds() - busyBefore) * 1e-9;
	printf("task cycle  accelerators %u  %8.2f us/task  %10.0f tasks/s  model %6.2f us/task\n", accelerators,
		wall * 1e6 / tasks, tasks / wall, model * 1e6 / tasks);
}

void copies()
{
	Board board(1);
	FPGAAccelerator *accelerator = board._accelerator;
	const struct {
		FPGAAccelerator::mem_sync_type_t _mode;
		const char *_name;
	} modes[] = {{FPGAAccelerator::SYNC, "sync"}, {FPGAAccelerator::REAL_ASYNC, "async"}};
	for (size_t size = 4096; size <= ((size_t) 16 << 20); size *= 4) {
		std::vector<uint8_t> host(size, 1), other(size, 2);
		void *device = accelerator->accel_allocate(size).first;
		memset(board._board._fpga->dmaMemory((uint32_t) (uintptr_t) device, size), 0, size);
		const unsigned repetitions = (unsigned) ((64u << 20) / size) + 1;
		// Touched once first, as the copies below find the pool; each round
		// reads its copy back, so that none of them is dropped.
		memcpy(other.data(), host.data(), size);
		volatile uint8_t sink = 0;
		auto start = Clock::now();
		for (unsigned r = 0; r < repetitions; r++) {
			host[r % size] = (uint8_t) r;
			memcpy(other.data(), host.data(), size);
			sink = sink + other[(r * 4099) % size];
		}
		const double plain = seconds(start);
		(void) sink;
		for (const auto &mode : modes) {
			accelerator->setMemSyncType(mode._mode);
			for (int in = 1; in >= 0; in--) {
				start = Clock::now();
				for (unsigned r = 0; r < repetitions; r++) {
					Accelerator::executor_t copy = in ? accelerator->copy_in(device, host.data(), size, nullptr)
						: accelerator->copy_out(host.data(), device, size, nullptr);
					Accelerator::predicate_t finished = copy();
					while (!finished()) {
					}
				}
				const double elapsed = seconds(start);
				printf("copy %-5s %-3s %9zu bytes  %9.1f MB/s  %5.2f of memcpy\n", mode._name, in ? "in" : "out", size,
					(double) size * repetitions / elapsed / 1e6, plain / elapsed);
			}
		}
		accelerator->accel_free(device);
	}
	accelerator->setMemSyncType(FPGAAccelerator::SYNC);
}

} // namespace

int main(int argc, char **argv)
{
	const unsigned tasks = (argc > 1) ? (unsigned) atoi(argv[1]) : 20000;
	implementation = kordo_task_implementation_info_t();
	implementation.device_type_id = kordo_fpga_device;
	implementation.task_type_label = "fpga-offload";
	implementation.declaration_source = "FPGAOffload.cpp";
	implementation.device_function_name = "vecdotExample";
	info = kordo_task_info_t();
	info.implementation_count = 1;
	info.implementations = &implementation;
	info.num_args = 3;
	info.sizeof_table = sizes;
	info.offset_table = offsets;
	info.arg_idx_table = indices;
	kordo_register_task_info(&info);

	taskCycle(1, tasks);
	taskCycle(2, tasks);
	copies();
	return 0;
}
