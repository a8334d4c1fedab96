// The FPGA accelerator over the simulated board: accelerator choice, the
// argument words, submission and the drain of finished tasks, and the
// copies in each mode; the device information's start-up without FPGA
// task types.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <cstring>
#include <thread>
#include <vector>

#include "FPGABoard.hpp"
#include "hardware/device/fpga/FPGADeviceInfo.hpp"

using namespace FPGABoardTest;

namespace {
	//! Waits until done() holds; false after two minutes.
	template <typename Condition>
	bool waitFor(Condition done)
	{
		// The condition is evaluated before the clock is looked at, so it runs at least once. The
		// tests pass in finished predicates, whose evaluation does work of its own, so this loop
		// drives the drain as well as waiting for it. The steady clock keeps the limit independent
		// of changes to the system time.
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
		while (!done()) {
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			std::this_thread::yield();
		}
		return true;
	}

	//! Three vectors of the vecdot kernel in the pool: 32 floats, 32 floats
	//! and the result.
	struct VecdotBuffers {
		// These are device addresses from the pool; the tests reach the bytes behind them through
		// dma().
		void *vector1;
		void *vector2;
		void *result;
	};

	// A vecdot task's arguments as the sample's 32-bit block holds them:
	// three 4-byte device addresses.
	struct VecdotArgs {
		// Each address is narrowed to 32 bits when the block is filled, so the pool has to lie
		// below 4 GiB for these tests.
		uint32_t vector1;
		uint32_t vector2;
		uint32_t result;
	};

	// The sizes and offsets describe VecdotArgs field by field and must change together with it.
	// They have static storage because the record returned by vecdotInfo() only points to them.
	int vecdotSizes[3] = {4, 4, 4};
	int vecdotOffsets[3] = {0, 4, 8};
	int vecdotIndices[3] = {0, 1, 2};

	kordo_task_info_t vecdotInfo()
	{
		kordo_task_info_t info = kordo_task_info_t();
		info.num_args = 3;
		info.sizeof_table = vecdotSizes;
		info.offset_table = vecdotOffsets;
		info.arg_idx_table = vecdotIndices;
		return info;
	}
} // namespace

class FPGAAcceleratorTest : public BoardFixture {
protected:
	// Every element of a vector has the same value, so one run yields 32 * first * second, for
	// example 64 for 1 and 2. The result must start at zero because the kernel adds to it instead
	// of overwriting it.
	VecdotBuffers allocateVecdot(float first, float second)
	{
		VecdotBuffers buffers;
		buffers.vector1 = _accelerator->accel_allocate(128).first;
		buffers.vector2 = _accelerator->accel_allocate(128).first;
		buffers.result = _accelerator->accel_allocate(4).first;
		float *v1 = (float *) dma(buffers.vector1, 128);
		float *v2 = (float *) dma(buffers.vector2, 128);
		for (int i = 0; i < 32; i++) {
			v1[i] = first;
			v2[i] = second;
		}
		memset(dma(buffers.result, 4), 0, 4);
		return buffers;
	}

	// The environment must already have been through generateDeviceEvironment(). The argument
	// block and the task record are locals, so submitDevice() has to be done with both by the time
	// it returns.
	void submitVecdot(DeviceEnvironment &environment, const VecdotBuffers &buffers)
	{
		const kordo_task_info_t info = vecdotInfo();
		const VecdotArgs args = {(uint32_t) (uintptr_t) buffers.vector1, (uint32_t) (uintptr_t) buffers.vector2,
			(uint32_t) (uintptr_t) buffers.result};
		_accelerator->submitDevice(environment, &args, &info, nullptr);
	}
};

// Each task is waited for before the next one is generated, so the run counts are exact at every
// step: 1 and 0 after the first task, then 1 and 1, 2 and 1, 2 and 2. Waiting also keeps two runs
// from adding to the shared result at once.
TEST_F(FPGAAcceleratorTest, TwoAcceleratorsOfOneTypeAlternate)
{
	FPGAType vecdot("vecdotExample");
	VecdotBuffers buffers = allocateVecdot(1.0f, 2.0f);
	for (unsigned task = 0; task < 4; task++) {
		SCOPED_TRACE(task);
		DeviceEnvironment environment;
		_accelerator->generateDeviceEvironment(environment, &vecdot.implementation);
		submitVecdot(environment, buffers);
		AcceleratorStream::predicate_t finished = _accelerator->getDeviceSubmissionFinished(environment);
		ASSERT_TRUE(waitFor(finished));
		EXPECT_EQ(_board._model->kernelRuns(0), (task + 2) / 2);
		EXPECT_EQ(_board._model->kernelRuns(1), (task + 1) / 2);
	}
	// Four runs each added 32 * 1 * 2 = 64 to the same result, so a lost or repeated run would
	// show here as well.
	EXPECT_EQ(*(float *) dma(buffers.result, 4), 4 * 64.0f);
}

TEST_F(FPGAAcceleratorTest, TasksFinishingInReverseOrderAreMarkedByTheFirstDrain)
{
	FPGAType vecdot("vecdotExample");
	// Separate buffers keep the two sums apart, so each result can be tied to its own task.
	VecdotBuffers first = allocateVecdot(1.0f, 1.0f);
	VecdotBuffers second = allocateVecdot(2.0f, 2.0f);
	DeviceEnvironment environments[2];
	for (int k = 0; k < 2; k++)
		_accelerator->generateDeviceEvironment(environments[k], &vecdot.implementation);
	submitVecdot(environments[0], first);
	submitVecdot(environments[1], second);
	// This waits on the model's own count and not on a predicate, because evaluating a predicate
	// would already drain. Both tasks are therefore reported but still undrained when the second
	// predicate runs.
	ASSERT_TRUE(waitFor([&]() { return _board._model->reported(0) + _board._model->reported(1) == 2; }));

	// The second task's predicate drains first: it marks both.
	AcceleratorStream::predicate_t secondFinished = _accelerator->getDeviceSubmissionFinished(environments[1]);
	EXPECT_TRUE(secondFinished());
	// Checked before the first task's own predicate is even obtained, so only the drain by the
	// second one can have marked it.
	EXPECT_TRUE(FPGAAccelerator::isFinished(environments[0].fpga));
	AcceleratorStream::predicate_t firstFinished = _accelerator->getDeviceSubmissionFinished(environments[0]);
	EXPECT_TRUE(firstFinished());
	EXPECT_EQ(*(float *) dma(first.result, 4), 32.0f);
	EXPECT_EQ(*(float *) dma(second.result, 4), 128.0f);
}

TEST_F(FPGAAcceleratorTest, AnUnknownSubtypeIsFatal)
{
	FPGAType missing("noSuchKernel");
	// The message prints the type in decimal: bit 32 set, combined with the hash of the name.
	const uint64_t type = ((uint64_t) 1 << 32) | simple_hash_str("noSuchKernel");
	DeviceEnvironment environment;
	EXPECT_DEATH(_accelerator->generateDeviceEvironment(environment, &missing.implementation),
		"Device subtype " + std::to_string(type) + " not found");
	// Static: the map is keyed by implementation addresses, and the earlier
	// tests' types, registered from their stacks, leave their keys behind,
	// which a local here could reuse (it did, now and then, under qemu).
	static kordo_task_implementation_info_t unregistered = kordo_task_implementation_info_t();
	EXPECT_DEATH(_accelerator->generateDeviceEvironment(environment, &unregistered), "Device subtype 0 not found");
}

// A copy has three stages: copy_in() or copy_out() returns an executor, calling that starts the
// copy and returns a predicate, and evaluating the predicate reports completion. In SYNC mode the
// bytes move only at the predicate's evaluation; in REAL_ASYNC mode they have moved once the
// executor returns.
TEST_F(FPGAAcceleratorTest, CopiesByModeAndDirection)
{
	struct Case {
		FPGAAccelerator::mem_sync_type_t _mode;
		bool _in;
		//! Whether the data has moved once the copy has been started.
		bool _movedWhenStarted;
	};
	const std::vector<Case> cases = {
		{FPGAAccelerator::SYNC, true, false},
		{FPGAAccelerator::SYNC, false, false},
		{FPGAAccelerator::REAL_ASYNC, true, true},
		{FPGAAccelerator::REAL_ASYNC, false, true},
	};
	// The mode belongs to the accelerator and not to a single copy, so the configured one is kept
	// here and put back after the last case.
	const FPGAAccelerator::mem_sync_type_t configured = _accelerator->getMemSyncType();
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c._in ? "in " : "out ") + std::to_string(c._mode));
		_accelerator->setMemSyncType(c._mode);
		void *device = _accelerator->accel_allocate(256).first;
		uint8_t *deviceBytes = dma(device, 256);
		std::vector<uint8_t> host(256);
		for (int i = 0; i < 256; i++) {
			// The source gets a pattern and the target zeros, so the two differ before the copy
			// and moved() cannot hold by accident.
			host[i] = c._in ? (uint8_t) i : 0;
			deviceBytes[i] = c._in ? 0 : (uint8_t) (255 - i);
		}
		// A snapshot of the source taken before the copy, so the comparison does not depend on
		// what the copy does to the source.
		const std::vector<uint8_t> expected = c._in ? host : std::vector<uint8_t>(deviceBytes, deviceBytes + 256);
		Accelerator::executor_t copy = c._in ? _accelerator->copy_in(device, host.data(), 256, nullptr)
			: _accelerator->copy_out(host.data(), device, 256, nullptr);
		auto moved = [&]() {
			const uint8_t *target = c._in ? deviceBytes : host.data();
			return memcmp(target, expected.data(), 256) == 0;
		};
		EXPECT_FALSE(moved()) << "nothing before the stream starts it";
		Accelerator::predicate_t finished = copy();
		EXPECT_EQ(moved(), c._movedWhenStarted);
		EXPECT_TRUE(finished()) << "completes at its first evaluation";
		EXPECT_TRUE(moved());
		EXPECT_TRUE(_accelerator->accel_free(device));
	}
	_accelerator->setMemSyncType(configured);
}

TEST_F(FPGAAcceleratorTest, CopiesOutsideThePoolAreFatal)
{
	void *device = _accelerator->accel_allocate(64).first;
	// One past the last byte of the pool. The first copy below starts inside, at end - 64, but its
	// 128 bytes run 64 past the end; the second one starts at address 16. The host buffer is big
	// enough for both, which leaves the device range as the only reason to fail.
	const uintptr_t end = _accelerator->getAllocator().getPhysicalBase() + _accelerator->getAllocator().getPoolSize();
	std::vector<uint8_t> host(128);
	EXPECT_DEATH(_accelerator->copy_in((void *) (end - 64), host.data(), 128, nullptr)()(), "outside the device memory pool");
	EXPECT_DEATH(_accelerator->copy_out(host.data(), (void *) (uintptr_t) 16, 16, nullptr)()(), "outside the device memory pool");
	_accelerator->accel_free(device);
}

TEST_F(FPGAAcceleratorTest, AcceleratorsAreGroupedByType)
{
	EXPECT_EQ(_accelerator->getAcceleratorCount(), 3u);
	EXPECT_EQ(_accelerator->getAcceleratorsOfType(VecdotType).size(), 2u);
	EXPECT_EQ(_accelerator->getAcceleratorsOfType(AddOneType).size(), 1u);
	// Asking for a type the board does not have gives an empty list, whereas starting a task of
	// that type is fatal.
	EXPECT_TRUE(_accelerator->getAcceleratorsOfType(FPGAAccelerator::SendAcceleratorType).empty());
}

TEST_F(FPGAAcceleratorTest, ACopyBetweenDevicesNeedsTheSendAccelerator)
{
	// The returned executor is never called: the missing accelerator is already fatal while the
	// copy is being prepared.
	EXPECT_DEATH(_accelerator->copy_between(nullptr, 0, nullptr, 0, 16, nullptr),
		"Device subtype " + std::to_string(FPGAAccelerator::SendAcceleratorType) + " not found");
}

TEST(FPGAAcceleratorArguments, SlotsAreZeroExtendedAndPointersTranslated)
{
	struct Case {
		const char *_name;
		std::vector<int> _sizes;
		std::vector<int> _offsets;
		// Entry s is the index of the argument that belongs to symbol s, and entry s of _deltas is
		// what gets added to that argument. In the last case symbol 0 names argument 1, so
		// argument 0 is left alone.
		std::vector<int> _symbols;
		std::vector<uint64_t> _deltas;
		std::vector<uint64_t> _expected;
	};
	// The block: bytes 0-3 0xFFFFFFFF, 4-11 0x1122334455667788, 12-15 a
	// host pointer 0x1000 + 0x40, 16 0xAB.
	uint8_t block[32] = {};
	const uint32_t allOnes = 0xFFFFFFFFu;
	const uint64_t wide = 0x1122334455667788ull;
	const uint32_t pointer = 0x1040;
	// The 8-byte value sits at offset 4, so the values are placed with memcpy, which needs no
	// alignment.
	memcpy(block, &allOnes, 4);
	memcpy(block + 4, &wide, 8);
	memcpy(block + 12, &pointer, 4);
	block[16] = 0xAB;
	// With these bases the translated pointer is 0x1040 - 0x1000 + 0x30000000 = 0x30000040.
	const uint64_t hostBase = 0x1000, deviceBase = 0x30000000;
	const std::vector<Case> cases = {
		{"4-byte and 8-byte arguments, zero-extended", {4, 8}, {0, 4}, {}, {}, {0xFFFFFFFFull, wide}},
		{"a 1-byte argument", {1}, {16}, {}, {}, {0xAB}},
		{"a pointer h in a symbol at b, device base d: h - b + d", {4}, {12}, {0}, {deviceBase - hostBase},
			{0x1040 - hostBase + deviceBase}},
		{"a symbol without translation keeps its pointer", {4, 4}, {0, 12}, {1}, {0}, {0xFFFFFFFFull, 0x1040}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c._name);
		kordo_task_info_t info = kordo_task_info_t();
		std::vector<int> sizes = c._sizes, offsets = c._offsets, symbols = c._symbols;
		info.num_args = (int) sizes.size();
		info.num_symbols = (int) symbols.size();
		info.sizeof_table = sizes.data();
		info.offset_table = offsets.data();
		info.arg_idx_table = symbols.data();
		uint64_t values[FPGAAccelerator::MaxArguments];
		// The non-zero fill exposes any byte buildArguments() leaves unwritten, both in the upper
		// half of a 4-byte argument and in the slots after the last argument, which must come out
		// as zero.
		memset(values, 0x5A, sizeof(values));
		FPGAAccelerator::buildArguments(block, &info, c._deltas, values);
		for (size_t i = 0; i < c._expected.size(); i++)
			EXPECT_EQ(values[i], c._expected[i]) << "slot " << i;
		for (size_t i = c._expected.size(); i < FPGAAccelerator::MaxArguments; i++)
			EXPECT_EQ(values[i], 0u) << "slot " << i;
	}
}

TEST(FPGAAcceleratorArguments, LimitsAreFatalNamingTheType)
{
	// Static: a record is registered once by address, with its first label.
	static FPGAType type("vecdotExample", "too-wide");
	// Only argument 1, counted from zero, is too wide. The arrays have 17 entries so that they
	// also serve the count check below, for which all sizes are set to 4 and only the number of
	// arguments is wrong.
	int sizes[17] = {4, 16};
	int offsets[17] = {};
	type.info.num_args = 2;
	type.info.sizeof_table = sizes;
	type.info.offset_table = offsets;
	EXPECT_DEATH(FPGAAccelerator::checkArguments(&type.info), "FPGA task type too-wide: argument 1 is 16 bytes wide");
	for (int &size : sizes)
		size = 4;
	type.info.num_args = 17;
	EXPECT_DEATH(FPGAAccelerator::checkArguments(&type.info), "FPGA task type too-wide has 17 arguments; at most 16");
	type.info.num_args = 16;
	// Exactly 16 arguments are still accepted; a fatal error here would end the test itself.
	FPGAAccelerator::checkArguments(&type.info);
}

TEST(FPGAAcceleratorConfig, MemSyncTypeNames)
{
	EXPECT_EQ(FPGAAccelerator::parseMemSyncType("sync"), FPGAAccelerator::SYNC);
	EXPECT_EQ(FPGAAccelerator::parseMemSyncType("async"), FPGAAccelerator::REAL_ASYNC);
	EXPECT_EQ(FPGAAccelerator::parseMemSyncType("forced async"), FPGAAccelerator::FORCED_ASYNC);
	// Names are matched with their case, so a capital letter is enough to make a value invalid.
	EXPECT_DEATH(FPGAAccelerator::parseMemSyncType("Sync"), "Config value Sync is not valid for devices.fpga.mem_sync_type");
}

TEST(FPGADeviceInfoStartUp, WithoutFPGATaskTypesNoDeviceFileIsOpened)
{
	simboard::BoardGuard guard;
	simboard::BoardSpec spec;
	spec._block = defaultBlock().bytes();
	simboard::ModelBoard board = simboard::attachModelBoard(spec);
	// Any open of a device file would meet this fault.
	simboard::Board::get().plan(simboard::Fault{simboard::Operation::Open, "", 1, EIO});
	// Swapping with an empty map hides the types registered so far in this process. The second
	// swap restores them once the device information has been destroyed.
	FPGAAccelerator::device_subtype_map_t registered;
	registered.swap(FPGAAccelerator::getDeviceSubtypeMap());
	{
		FPGADeviceInfo info;
		EXPECT_EQ(info.getDeviceCount(), 0u);
		EXPECT_FALSE(info.isDeviceInitialized());
		EXPECT_TRUE(info.getAccelerators().empty());
	}
	registered.swap(FPGAAccelerator::getDeviceSubtypeMap());
	// The planned fault is still pending, which shows that no open has consumed it. It is then
	// cleared so that it cannot strike a later one.
	EXPECT_EQ(simboard::Board::get().pendingFaults(), 1u) << "a device file was opened";
	simboard::Board::get().clearFaults();
}

// A board with the send and receive accelerators of copies between devices,
// whose kernels move the bytes: the send kernel records its words, the
// receive kernel copies from the source the send task named.
class FPGACopyBetweenTest : public BoardFixture {
protected:
	struct Seen {
		std::mutex _lock;
		std::vector<uint64_t> _send, _receive;
	};
	// Both kernels and the test body reach the same record through this function, so the kernel
	// lambdas need no capture. The lock has to be held around each access.
	static Seen &seen()
	{
		static Seen instance;
		return instance;
	}

	fpga_test::BlockBuilder block() override
	{
		return fpga_test::BlockBuilder()
			.types({{2, VecdotType, 300000, "vecdotExample"},
				{1, FPGAAccelerator::SendAcceleratorType, 300000, "send"},
				{1, FPGAAccelerator::ReceiveAcceleratorType, 300000, "receive"}})
			.cmdIn(0xA0000000, 64)
			.cmdOut(0xA0100000, 64)
			.managedRstn(0xA0400000)
			.hwcounter(0xA0500000);
	}

	void registerKernels(simboard::HardwareModel &model) override
	{
		model.registerKernel(VecdotType, simboard::kernels::vecdot());
		// Only the two argument words are recorded here; the bytes are moved by the receive
		// kernel.
		model.registerKernel(FPGAAccelerator::SendAcceleratorType, [](const simboard::KernelRun &run) {
			std::lock_guard<std::mutex> guard(seen()._lock);
			seen()._send = {run._args.at(0)._value, run._args.at(1)._value};
			return true;
		});
		model.registerKernel(FPGAAccelerator::ReceiveAcceleratorType, [](const simboard::KernelRun &run) {
			std::lock_guard<std::mutex> guard(seen()._lock);
			seen()._receive = {run._args.at(0)._value, run._args.at(1)._value};
			const uint64_t size = run._args.at(1)._value;
			// The copy relies on the send kernel having run first. Without its two words, or if
			// either memory range cannot be resolved, nothing is copied and the run still
			// succeeds, so the failure shows up only in the test's comparison of the bytes.
			if (seen()._send.size() == 2) {
				// The upper 32 bits of word 0 are the address; the shift drops the device number
				// below them.
				uint8_t *from = run.memory(seen()._send[0] >> 32, size);
				uint8_t *to = run.memory(run._args.at(0)._value >> 32, size);
				if (from != nullptr && to != nullptr)
					memcpy(to, from, size);
			}
			return true;
		});
	}
};

TEST_F(FPGACopyBetweenTest, SendAndReceiveTasksMoveTheBytes)
{
	void *source = _accelerator->accel_allocate(256).first;
	void *destination = _accelerator->accel_allocate(256).first;
	uint8_t *from = dma(source, 256), *to = dma(destination, 256);
	for (int i = 0; i < 256; i++) {
		// The pattern gives 256 distinct values, so shifted or partly copied data differs from the
		// source.
		from[i] = (uint8_t) (i ^ 0x5A);
		to[i] = 0;
	}
	Accelerator::executor_t copy = _accelerator->copy_between(destination, 0, source, 0, 256, nullptr);
	Accelerator::predicate_t finished = copy();
	ASSERT_TRUE(waitFor(finished));
	EXPECT_EQ(memcmp(from, to, 256), 0);
	std::lock_guard<std::mutex> guard(seen()._lock);
	// Word 0: the other end's device number + 1 in bits 16-31, the address
	// in bits 32-63; word 1: the size.
	EXPECT_EQ(seen()._send, (std::vector<uint64_t>{((uint64_t) (uintptr_t) source << 32) | (1u << 16), 256}));
	// Both ends are device 0, so the number field holds 0 + 1 = 1 in both words.
	EXPECT_EQ(seen()._receive, (std::vector<uint64_t>{((uint64_t) (uintptr_t) destination << 32) | (1u << 16), 256}));
	_accelerator->accel_free(source);
	_accelerator->accel_free(destination);
}

TEST_F(FPGAAcceleratorTest, TaskLibraryFailuresAreFatal)
{
	FPGAType vecdot("vecdotExample");
	VecdotBuffers buffers = allocateVecdot(1.0f, 1.0f);
	// Arguments past the task library's 30: the second submission of one
	// hardware task would add 16 more.
	kordo_task_info_t info = vecdotInfo();
	// All sixteen arguments read the same four bytes at offset 0. Sixteen arguments of 4 bytes
	// stay within the accelerator's own limits, so the failure has to come from the task library.
	int sizes[16], offsets[16];
	for (int i = 0; i < 16; i++) {
		sizes[i] = 4;
		offsets[i] = 0;
	}
	info.num_args = 16;
	info.sizeof_table = sizes;
	info.offset_table = offsets;
	info.num_symbols = 0;
	const VecdotArgs args = {(uint32_t) (uintptr_t) buffers.vector1, 0, 0};
	DeviceEnvironment environment;
	_accelerator->generateDeviceEvironment(environment, &vecdot.implementation);
	// The statement runs in a child process, so the 16 arguments added here never reach the
	// parent's task, which stays in use and counts towards the full pool below.
	EXPECT_DEATH({
		mirtuAddArgs(16, 0xFF, std::vector<uint64_t>(16, 0).data(), environment.fpga.taskHandle);
		_accelerator->submitDevice(environment, &args, &info, nullptr);
	}, "Mirtu: Can't add the task's arguments");

	// A full task pool: the handle would be garbage.
	std::vector<DeviceEnvironment> held(1023);
	// Together with the task in environment, these 1023 make 1024 live tasks, and the next
	// creation fails.
	for (DeviceEnvironment &other : held)
		_accelerator->generateDeviceEvironment(other, &vecdot.implementation);
	DeviceEnvironment last;
	EXPECT_DEATH(_accelerator->generateDeviceEvironment(last, &vecdot.implementation), "Mirtu: Can't create a task");
	// None of these tasks was submitted in this process, so they are deleted by hand to give their
	// places back. The last environment never received a task and needs no deletion.
	mirtuDeleteTask(&environment.fpga.taskHandle);
	for (DeviceEnvironment &other : held)
		mirtuDeleteTask(&other.fpga.taskHandle);
}
