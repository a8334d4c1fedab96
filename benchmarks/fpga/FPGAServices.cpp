// The FPGA accelerator's two services on the simulated board's threaded
// hardware model (the runtime's FPGA code over the benchmarks' core).
//
// Instrumentation: the drain rate of one accelerator's ring, 128 records a
// read (the service's read and its handling of the records, with the model
// refilling the ring between reads and not timed), against the rate at
// which the board writes records (two per task, the tasks run back to back
// on one accelerator); the ratio above 1 says the ring never fills.
//
// Reverse offload: the round trip of one host task (the accelerator's
// request, the service's take, the host task, the report, the accelerator
// seeing it), one request at a time, with pinned polling on and off.  The
// pinned service never pauses: its round trip is microseconds as long as
// the model's thread and the service each have a CPU, and scheduler time
// slices (milliseconds) on fewer; the unpinned one waits its period.
//
//   fpga-services [tasks]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <thread>
#include <vector>

#include "BlockBuilder.hpp"
#include "HardwareModel.hpp"
#include "SimulatedBoard.hpp"
#include "hardware/HardwareInfo.hpp"
#include "hardware/device/fpga/FPGAAccelerator.hpp"
#include "hardware/device/fpga/FPGAAcceleratorInstrumentation.hpp"
#include "hardware/device/fpga/FPGAReverseOffload.hpp"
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

const uint64_t AddOneType = ((uint64_t) 1 << 32) | simple_hash_str("addOne");
const uint64_t SpawnerType = ((uint64_t) 1 << 32) | simple_hash_str("spawner");
const uint64_t HostType = ((uint64_t) 2 << 32) | simple_hash_str("hostNothing");

kordo_task_implementation_info_t addOneImplementation, spawnerImplementation, hostImplementation;
kordo_task_info_t addOneInfo, spawnerInfo, hostInfo;
int sizes[2] = {4, 4};
int offsets[2] = {0, 4};
int indices[1] = {0};
unsigned spawnerRounds = 0;

void hostNothing(void *, void *, kordo_address_translation_entry_t *)
{
}

void registerTypes()
{
	struct Type {
		kordo_task_implementation_info_t *_implementation;
		kordo_task_info_t *_info;
		int _device;
		const char *_function;
	};
	for (const Type &type : {Type{&addOneImplementation, &addOneInfo, kordo_fpga_device, "addOne"},
			Type{&spawnerImplementation, &spawnerInfo, kordo_fpga_device, "spawner"},
			Type{&hostImplementation, &hostInfo, 0, "hostNothing"}}) {
		type._implementation->device_type_id = type._device;
		type._implementation->task_type_label = type._function;
		type._implementation->declaration_source = "FPGAServices.cpp";
		type._implementation->device_function_name = type._function;
		type._info->implementation_count = 1;
		type._info->implementations = type._implementation;
		type._info->sizeof_table = sizes;
		type._info->offset_table = offsets;
		type._info->arg_idx_table = indices;
	}
	hostImplementation.run = hostNothing;
	addOneInfo.num_args = 2;
	addOneInfo.num_symbols = 0;
	spawnerInfo.num_args = 0;
	hostInfo.num_args = 0;
	kordo_register_task_info(&addOneInfo);
	kordo_register_task_info(&spawnerInfo);
	kordo_register_task_info(&hostInfo);
}

struct Board {
	simboard::ModelBoard _board;
	FPGAAccelerator *_accelerator;

	Board()
	{
		simboard::Board::get().reset();
		simboard::BoardSpec spec;
		spec._block = fpga_test::BlockBuilder()
			.types({{1, AddOneType, 300000, "addOne"}, {1, SpawnerType, 300000, "spawner"}})
			.feature(BIT_FEATURE_INST)
			.feature(BIT_FEATURE_HWCOUNTER)
			.feature(BIT_FEATURE_SPAWN_Q)
			.cmdIn(0xA0000000, 64)
			.cmdOut(0xA0100000, 64)
			.spawnIn(0xA0200000, 48)
			.spawnOut(0xA0300000, 256)
			.managedRstn(0xA0400000)
			.hwcounter(0xA0500000)
			.bytes();
		spec._dmaLimit = (uint64_t) 256 << 20;
		_board = simboard::attachModelBoard(spec);
		_board._model->registerKernel(AddOneType, simboard::kernels::addOne());
		_board._model->registerKernel(SpawnerType, [](const simboard::KernelRun &run) {
			if (run._phase < spawnerRounds)
				run.spawn(simboard::SpawnRequest{HostType, {}, {}, {}});
			return true;
		});
		_board._model->setFrequency(300000000);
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

	FPGAAcceleratorInstrumentation::HandleWithInfo handle(unsigned index)
	{
		mirtu_acc_handle handles[2];
		size_t count = 0;
		mirtuGetAccs(0, 2, handles, &count);
		FPGAAcceleratorInstrumentation::HandleWithInfo handle = {};
		handle.handle = handles[index];
		mirtuGetAccInfo(handle.handle, &handle.info);
		return handle;
	}

	//! Runs one task of the type to its end.
	void run(kordo_task_implementation_info_t *implementation, const uint32_t *args, const kordo_task_info_t *info)
	{
		DeviceEnvironment environment;
		_accelerator->generateDeviceEvironment(environment, implementation);
		_accelerator->submitDevice(environment, args, info, nullptr);
		AcceleratorStream::predicate_t finished = _accelerator->getDeviceSubmissionFinished(environment);
		// Yielding: the model's thread and a pinned service each spin on a
		// CPU of their own, and a third spinner would take one from them.
		while (!finished())
			std::this_thread::yield();
	}
};

void instrumentation(unsigned tasks)
{
	Board board;
	const uint32_t ringRecords = 128;
	// The board's rate: two records a task, tasks back to back.
	void *words = board._accelerator->accel_allocate(64).first;
	const uint32_t args[2] = {(uint32_t) (uintptr_t) words, 8};
	mirtu_ins_event events[FPGAAcceleratorInstrumentation::EventsPerRead];
	FPGAAcceleratorInstrumentation service;
	FPGAAcceleratorInstrumentation::HandleWithInfo handle = board.handle(0);
	service.setHandle(handle);
	auto start = Clock::now();
	for (unsigned t = 0; t < tasks; t++) {
		board.run(&addOneImplementation, args, &addOneInfo);
		// Emptied untimed-ly often enough that no record is lost.
		if (t % (ringRecords / 2 - 1) == 0) {
			const double before = seconds(start);
			mirtuGetInstrumentData(handle.handle, events, FPGAAcceleratorInstrumentation::EventsPerRead);
			start -= std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds(start) - before));
		}
	}
	const double boardRate = 2.0 * tasks / seconds(start);
	while (mirtuGetInstrumentData(handle.handle, events, 128) == MIRTU_SUCCESS && events[0].eventType != MIRTU_EVENT_TYPE_INVALID) {
	}

	// The drain: the ring filled by the model (untimed), read and handled.
	board._board._model->stop();
	const unsigned reads = tasks / 16 + 1;
	double drained = 0, busy = 0;
	for (unsigned r = 0; r < reads; r++) {
		for (uint32_t k = 0; k < ringRecords; k++)
			board._board._model->writeRecord(0, 80, k % 2, 1000 * k, k);
		const auto read = Clock::now();
		mirtuGetInstrumentData(handle.handle, events, FPGAAcceleratorInstrumentation::EventsPerRead);
		drained += (double) service.handleEvents(events, FPGAAcceleratorInstrumentation::EventsPerRead);
		busy += seconds(read);
	}
	const double drainRate = drained / busy;
	printf("instrumentation  board %10.0f records/s  drain %12.0f records/s (128 a read)  ratio %8.1f\n", boardRate,
		drainRate, drainRate / boardRate);
	board._accelerator->accel_free(words);
}

//! The CPUs the process may run on: with fewer than the three spinners
//! (the model's thread, a pinned service, the waiter), each hand-over waits
//! for the scheduler's time slice, and the round trip is milliseconds.
int cpus()
{
	cpu_set_t set;
	return (sched_getaffinity(0, sizeof(set), &set) == 0) ? CPU_COUNT(&set) : 0;
}

void reverseOffload(unsigned tasks)
{
	for (bool pinned : {true, false}) {
		Board board;
		spawnerRounds = tasks;
		FPGAReverseOffload service(board._accelerator->getAllocator(), 1000, pinned, false);
		service.setPause([](uint64_t us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); });
		std::thread loop([&]() { service.serviceLoop(); });
		const auto start = Clock::now();
		board.run(&spawnerImplementation, nullptr, &spawnerInfo);
		const double elapsed = seconds(start);
		service.requestStop();
		loop.join();
		printf("reverse offload  pinned polling %-3s  %9.2f us per host task  (period 1000 us, %d CPUs)\n",
			pinned ? "on" : "off", elapsed * 1e6 / tasks, cpus());
	}
}

} // namespace

int main(int argc, char **argv)
{
	const unsigned tasks = (argc > 1) ? (unsigned) strtoul(argv[1], nullptr, 10) : 2000;
	registerTypes();
	instrumentation(tasks);
	reverseOffload(tasks / 4 + 1);
	return 0;
}
