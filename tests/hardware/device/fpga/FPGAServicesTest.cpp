// The FPGA accelerator's services over the simulated board: reverse offload
// (kernels that ask the host for tasks and see their results; the checks of
// hostile requests; a full spawn-in queue) and hardware instrumentation
// (the time conversion, the records' handling, the thread's start and its
// last pass).  The hooks are read through the recording back-end.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "FPGABoard.hpp"
#include "hardware/device/fpga/FPGAAcceleratorInstrumentation.hpp"
#include "hardware/device/fpga/FPGAReverseOffload.hpp"
#include "instrument/recording/InstrumentRecording.hpp"

using namespace FPGABoardTest;

namespace {
	const uint64_t SpawnerType = ((uint64_t) 1 << 32) | simple_hash_str("spawner");
	const uint64_t HostAddType = ((uint64_t) 2 << 32) | simple_hash_str("hostAdd");

	//! What the host task saw, and what it does: adds its second argument
	//! to each of the 8-byte words that its first argument points to.
	struct HostSeen {
		std::mutex _lock;
		std::vector<std::vector<uint64_t>> _args;
	};
	HostSeen &hostSeen()
	{
		static HostSeen seen;
		return seen;
	}

	struct HostArgs {
		uint64_t _words;
		uint32_t _increment;
		uint32_t _count;
	};
	int hostSizes[3] = {8, 4, 4};
	int hostOffsets[3] = {0, 8, 12};

	void hostAdd(void *argsBlock, void *, kordo_address_translation_entry_t *)
	{
		HostArgs args;
		memcpy(&args, argsBlock, sizeof(args));
		{
			std::lock_guard<std::mutex> guard(hostSeen()._lock);
			hostSeen()._args.push_back({args._words, args._increment, args._count});
		}
		uint64_t *words = (uint64_t *) (uintptr_t) args._words;
		for (uint32_t i = 0; i < args._count; i++)
			words[i] += args._increment;
	}

	//! The host type, registered once.
	struct HostType {
		kordo_task_implementation_info_t implementation;
		kordo_task_info_t info;

		HostType()
		{
			implementation = kordo_task_implementation_info_t();
			implementation.device_type_id = 0;
			implementation.task_type_label = "host-add";
			implementation.declaration_source = "FPGAServicesTest.cpp";
			implementation.device_function_name = "hostAdd";
			implementation.run = hostAdd;
			info = kordo_task_info_t();
			info.num_args = 3;
			info.sizeof_table = hostSizes;
			info.offset_table = hostOffsets;
			info.implementation_count = 1;
			info.implementations = &implementation;
			kordo_register_task_info(&info);
		}
	};
	HostType &hostType()
	{
		static HostType type;
		return type;
	}

	//! The requests the spawner kernel makes in its first phase, and what
	//! its second phase saw in the pool (its first argument, 4 words).
	struct SpawnerPlan {
		std::mutex _lock;
		std::vector<simboard::SpawnRequest> _requests;
		std::vector<uint64_t> _seen;
	};
	SpawnerPlan &plan()
	{
		static SpawnerPlan plan;
		return plan;
	}

	template <typename Condition>
	bool waitFor(Condition done)
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
		while (!done()) {
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			std::this_thread::yield();
		}
		return true;
	}

	void sleepUs(uint64_t us)
	{
		std::this_thread::sleep_for(std::chrono::microseconds(us));
	}
} // namespace

class FPGAReverseOffloadTest : public BoardFixture {
protected:
	fpga_test::BlockBuilder block() override
	{
		return defaultBlock()
			.types({{2, VecdotType, 300000, "vecdotExample"}, {1, SpawnerType, 300000, "spawner"}})
			.feature(BIT_FEATURE_SPAWN_Q)
			.spawnIn(0xA0200000, 12)
			.spawnOut(0xA0300000, 48);
	}

	void registerKernels(simboard::HardwareModel &model) override
	{
		hostType();
		model.registerKernel(VecdotType, simboard::kernels::vecdot());
		model.registerKernel(SpawnerType, [](const simboard::KernelRun &run) {
			std::lock_guard<std::mutex> guard(plan()._lock);
			if (run._phase == 0) {
				for (const simboard::SpawnRequest &request : plan()._requests)
					run.spawn(request);
			} else {
				const uint64_t *words = (const uint64_t *) run.memory(run._args.at(0)._value, 32);
				plan()._seen.assign(words, words + 4);
			}
			return true;
		});
	}

	//! Runs the spawner with the requests, the test's thread serving them
	//! with service; returns once the accelerator task has finished.
	void runSpawner(FPGAReverseOffload &service, void *pool, std::vector<simboard::SpawnRequest> requests)
	{
		{
			std::lock_guard<std::mutex> guard(plan()._lock);
			plan()._requests = std::move(requests);
			plan()._seen.clear();
		}
		FPGAType spawner("spawner");
		DeviceEnvironment environment;
		_accelerator->generateDeviceEvironment(environment, &spawner.implementation);
		kordo_task_info_t info = kordo_task_info_t();
		int sizes[1] = {4}, offsets[1] = {0}, indices[1] = {0};
		info.num_args = 1;
		info.sizeof_table = sizes;
		info.offset_table = offsets;
		info.arg_idx_table = indices;
		const uint32_t address = (uint32_t) (uintptr_t) pool;
		_accelerator->submitDevice(environment, &address, &info, nullptr);
		AcceleratorStream::predicate_t finished = _accelerator->getDeviceSubmissionFinished(environment);
		mirtu_newtask *task = nullptr;
		ASSERT_TRUE(waitFor([&]() {
			if (mirtuTryGetNewTask(&task) == MIRTU_SUCCESS)
				service.runTask(task);
			return finished();
		}));
		free(task);
	}

	uint64_t *words(void *pool)
	{
		return (uint64_t *) dma(pool, 32);
	}
};

TEST_F(FPGAReverseOffloadTest, HostTasksReadAndChangeFPGAMemoryAndTheAcceleratorSeesIt)
{
	FPGAReverseOffload service(_accelerator->getAllocator(), 0, true, false);
	void *pool = _accelerator->accel_allocate(32).first;
	const uint64_t address = (uint64_t) (uintptr_t) pool;
	struct Case {
		const char *_name;
		std::vector<simboard::SpawnRequest> _requests;
		//! The pool's words afterwards, from 1, 2, 3, 4.
		std::vector<uint64_t> _expected;
		//! Whether the host saw the request's own first argument.
		bool _argumentsAsSent;
	};
	const std::vector<Case> cases = {
		{"no copies: the arguments arrive as sent", {{HostAddType, {0, 5, 0}, {}, {}}}, {1, 2, 3, 4}, true},
		{"flags 0: a host buffer, and no data moves", {{HostAddType, {0, 5, 4}, {}, {{address, 0, 0, 32}}}},
			{1, 2, 3, 4}, false},
		{"flags 3: staged in and written back, twice", {{HostAddType, {0, 10, 4}, {}, {{address, 3, 0, 32}}},
			{HostAddType, {0, 100, 2}, {}, {{address, 3, 0, 32}}}}, {111, 112, 13, 14}, false},
		{"flags 1: staged in only", {{HostAddType, {0, 10, 4}, {}, {{address, 1, 0, 32}}}}, {1, 2, 3, 4}, false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c._name);
		for (int i = 0; i < 4; i++)
			words(pool)[i] = i + 1;
		hostSeen()._args.clear();
		runSpawner(service, pool, c._requests);
		EXPECT_EQ(std::vector<uint64_t>(words(pool), words(pool) + 4), c._expected);
		EXPECT_EQ(plan()._seen, c._expected) << "what the accelerator saw after its host tasks";
		ASSERT_EQ(hostSeen()._args.size(), c._requests.size());
		if (c._argumentsAsSent)
			EXPECT_EQ(hostSeen()._args[0], (std::vector<uint64_t>{0, 5, 0}));
		else
			EXPECT_NE(hostSeen()._args[0][0], 0u) << "the buffer's host address";
	}
	EXPECT_EQ(_board._model->spawnReports().size(), 5u);
	_accelerator->accel_free(pool);
}

TEST_F(FPGAReverseOffloadTest, EventsComeAroundTheHostTask)
{
	FPGAReverseOffload service(_accelerator->getAllocator(), 0, true, true);
	void *pool = _accelerator->accel_allocate(32).first;
	Instrument::Recording::clear();
	runSpawner(service, pool, {{HostAddType, {0, 1, 0}, {}, {}}});
	std::vector<std::string> seen;
	for (const auto &event : Instrument::Recording::events())
		if (std::string(event.name).find("ReverseOffloading") != std::string::npos)
			seen.push_back(event.arguments);
	EXPECT_EQ(seen, (std::vector<std::string>{"36, 0", "36, 1"}));
	_accelerator->accel_free(pool);
}

TEST_F(FPGAReverseOffloadTest, HostileRequestsAreFatalNamingTheField)
{
	FPGAReverseOffload service(_accelerator->getAllocator(), 0, true, false);
	void *pool = _accelerator->accel_allocate(64).first;
	const FPGAPinnedAllocator &allocator = _accelerator->getAllocator();
	void *end = (void *) (uintptr_t) (allocator.getPhysicalBase() + allocator.getPoolSize());
	struct Case {
		const char *_name;
		size_t _numArgs;
		mirtu_newtask_copy _copy;
		size_t _numCopies;
		const char *_message;
	};
	const std::vector<Case> cases = {
		{"argIdx past numArgs", 3, {3, 3, pool, 8}, 1, "copy 0 has argIdx 3, not below numArgs 3"},
		{"fewer arguments than the type's", 2, {0, 0, pool, 8}, 0, "numArgs 2 is below the type's 3 arguments"},
		{"a copy of size 0", 3, {3, 0, pool, 0}, 1, "copy 0 has size 0"},
		{"a copy before the pool", 3, {3, 0, (void *) (uintptr_t) 0x10, 8}, 1, "is outside the accelerator's memory pool"},
		{"a copy past the pool's end", 3, {3, 0, (char *) end - 8, 16}, 1, "is outside the accelerator's memory pool"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c._name);
		uint64_t args[3] = {0, 0, 0};
		mirtu_newtask_copy copy = c._copy;
		mirtu_newtask task = {1, 2, HostAddType, c._numArgs, args, 0, nullptr, c._numCopies, &copy};
		EXPECT_DEATH(service.runTask(&task), std::string("request of type host-add \\(") + std::to_string(HostAddType)
			+ "\\): .*" + c._message);
	}
	uint64_t args[3] = {0, 0, 0};
	mirtu_newtask unknown = {1, 2, HostAddType + 1, 3, args, 0, nullptr, 0, nullptr};
	EXPECT_DEATH(service.runTask(&unknown), "Device subtype " + std::to_string(HostAddType + 1) + " not found in reverse map");
	_accelerator->accel_free(pool);
}

TEST(FPGAReverseOffloadTypes, AHostArgumentWiderThanEightBytesIsFatal)
{
	int sizes[2] = {8, 16}, offsets[2] = {0, 8};
	kordo_task_info_t info = kordo_task_info_t();
	static kordo_task_implementation_info_t implementation = kordo_task_implementation_info_t();
	implementation.run = hostAdd;
	info.num_args = 2;
	info.sizeof_table = sizes;
	info.offset_table = offsets;
	info.implementation_count = 1;
	info.implementations = &implementation;
	EXPECT_DEATH(FPGAReverseOffload::checkHostType(&info), "argument 1 is 16 bytes wide; at most 8");
	sizes[1] = 8;
	FPGAReverseOffload::checkHostType(&info);
}

TEST_F(FPGAReverseOffloadTest, AFullSpawnInQueueIsRetriedUntilTheHardwareTakesAReport)
{
	FPGAReverseOffload service(_accelerator->getAllocator(), 100, false, false);
	std::atomic<unsigned> pauses{0};
	service.setPause([&](uint64_t us) {
		pauses.fetch_add(1);
		sleepUs(us);
	});
	void *pool = _accelerator->accel_allocate(32).first;
	// Five requests; the queue holds four reports while the model is held.
	_board._model->holdSpawnIn(true);
	std::thread release([&]() {
		waitFor([&]() { return pauses.load() > 3; });
		_board._model->holdSpawnIn(false);
	});
	std::vector<simboard::SpawnRequest> requests(5, simboard::SpawnRequest{HostAddType, {0, 1, 0}, {}, {}});
	runSpawner(service, pool, requests);
	release.join();
	EXPECT_EQ(_board._model->spawnReports().size(), 5u);
	EXPECT_GT(pauses.load(), 3u);
	_accelerator->accel_free(pool);
}

// The service's own loop on a thread, with pinned polling off and on: the
// requests of a spawning kernel are all answered, and the stop ends it.
TEST_F(FPGAReverseOffloadTest, TheServiceLoopAnswersUntilStopped)
{
	for (bool pinned : {false, true}) {
		SCOPED_TRACE(pinned ? "pinned" : "pausing");
		FPGAReverseOffload service(_accelerator->getAllocator(), 50, pinned, false);
		service.setPause(sleepUs);
		std::thread loop([&]() { service.serviceLoop(); });
		void *pool = _accelerator->accel_allocate(32).first;
		for (int i = 0; i < 4; i++)
			words(pool)[i] = 0;
		{
			std::lock_guard<std::mutex> guard(plan()._lock);
			plan()._requests.assign(8, simboard::SpawnRequest{HostAddType, {0, 1, 4}, {}, {{(uint64_t) (uintptr_t) pool, 3, 0, 32}}});
			plan()._seen.clear();
		}
		FPGAType spawner("spawner");
		DeviceEnvironment environment;
		_accelerator->generateDeviceEvironment(environment, &spawner.implementation);
		kordo_task_info_t info = kordo_task_info_t();
		int sizes[1] = {4}, offsets[1] = {0};
		info.num_args = 1;
		info.sizeof_table = sizes;
		info.offset_table = offsets;
		const uint32_t address = (uint32_t) (uintptr_t) pool;
		_accelerator->submitDevice(environment, &address, &info, nullptr);
		AcceleratorStream::predicate_t finished = _accelerator->getDeviceSubmissionFinished(environment);
		EXPECT_TRUE(waitFor(finished));
		service.requestStop();
		loop.join();
		std::lock_guard<std::mutex> guard(plan()._lock);
		EXPECT_EQ(plan()._seen, (std::vector<uint64_t>{8, 8, 8, 8}));
		_accelerator->accel_free(pool);
	}
}

// ---- Hardware instrumentation ----

TEST(FPGAInstrumentationTime, ConvertsAtTheAcceleratorsFrequency)
{
	struct Case {
		uint32_t _freqKHz;
		uint64_t _startFpga, _startCpu, _timestamp, _expected;
	};
	const std::vector<Case> cases = {
		// One millisecond of cycles (the frequency in kHz) is 10^6 ns, a
		// second of them (freq x 1000) 10^9.
		{300000, 1000, 5000, 1000 + 300000, 5000 + 1000000},
		{300000, 1000, 5000, 1000 + 300000ull * 1000, 5000 + 1000000000},
		{100000, 0, 0, 100000, 1000000},
		{1, 7, 9, 7 + 1, 9 + 1000000},
		{16777215, 123456789, 987654321, 123456789 + 16777215, 987654321 + 1000000},
		{300000, 0, 0, 1, 3},
		// Before the start: the start.
		{300000, 1000000, 42, 5, 42},
		// Days of cycles at 300 MHz: the product would wrap 64 bits.
		{300000, 0, 0, 300000000ull * 86400 * 3, 86400ull * 3 * 1000000000},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c._freqKHz);
		FPGAAcceleratorInstrumentation::HandleWithInfo handle = {};
		handle.info.freq = c._freqKHz;
		handle.startTimeFpga = c._startFpga;
		handle.startTimeCpu = c._startCpu;
		EXPECT_EQ(FPGAAcceleratorInstrumentation::convertTime(c._timestamp, handle), c._expected);
	}
}

TEST(FPGAInstrumentationRecords, BurstsAreEmittedLostEventsAndUnknownTypesPrinted)
{
	FPGAAcceleratorInstrumentation service;
	FPGAAcceleratorInstrumentation::HandleWithInfo handle = {};
	handle.info.freq = 1000;
	handle.startTimeFpga = 100;
	handle.startTimeCpu = 7;
	service.setHandle(handle);
	const mirtu_ins_event events[] = {
		{80, MIRTU_EVENT_TYPE_BURST_OPEN, 100 + 1000, 0x55},
		{82, MIRTU_EVENT_TYPE_POINT, 200, 3},
		{81, MIRTU_EVENT_TYPE_POINT, 200, 4},
		{80, 7, 300, 9},
		{80, MIRTU_EVENT_TYPE_BURST_CLOSE, 100 + 2000, 0x55},
		{0, MIRTU_EVENT_TYPE_INVALID, 0, 0},
		{80, MIRTU_EVENT_TYPE_BURST_OPEN, 100, 1},
	};
	Instrument::Recording::clear();
	testing::internal::CaptureStdout();
	EXPECT_EQ(service.handleEvents(events, 7), 5u) << "up to the first empty record";
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
		"Warning: Event Lost : 2 Type: 3\nIgnoring unkown fpga event type: 7 Type: 9\n");
	std::vector<std::string> emitted;
	for (const auto &event : Instrument::Recording::events())
		if (std::string(event.name) == "emitFPGAEvent")
			emitted.push_back(event.arguments);
	EXPECT_EQ(emitted, (std::vector<std::string>{"85, 80, 0, 1000007", "85, 80, 1, 2000007"}));
	EXPECT_EQ(service.emittedEvents(), 2u);
}

// The converted times lie before events already in the thread's stream:
// each batch that emits anything is one unordered region around all its
// events, and a batch that emits nothing (empty, or only point events)
// opens none, so that the service's polls leave no trace.
TEST(FPGAInstrumentationRecords, EachEmittingBatchIsOneUnorderedRegion)
{
	FPGAAcceleratorInstrumentation service;
	FPGAAcceleratorInstrumentation::HandleWithInfo handle = {};
	handle.info.freq = 1000;
	service.setHandle(handle);
	const mirtu_ins_event empty = {0, MIRTU_EVENT_TYPE_INVALID, 0, 0};
	const mirtu_ins_event open = {80, MIRTU_EVENT_TYPE_BURST_OPEN, 5000, 1};
	const mirtu_ins_event close = {80, MIRTU_EVENT_TYPE_BURST_CLOSE, 3000, 1};
	const mirtu_ins_event point = {81, MIRTU_EVENT_TYPE_POINT, 4000, 2};
	const struct {
		const char *_name;
		std::vector<mirtu_ins_event> _batch;
		std::vector<std::string> _hooks;
	} cases[] = {
		{"empty", {empty}, {}},
		{"only a point event", {point, empty}, {}},
		{"bursts around a point event", {point, open, point, close, empty},
			{"enterUnorderedRegion", "emitFPGAEvent", "emitFPGAEvent", "exitUnorderedRegion"}},
		{"a whole read", std::vector<mirtu_ins_event>(3, open),
			{"enterUnorderedRegion", "emitFPGAEvent", "emitFPGAEvent", "emitFPGAEvent", "exitUnorderedRegion"}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c._name);
		Instrument::Recording::clear();
		service.handleEvents(c._batch.data(), c._batch.size());
		std::vector<std::string> hooks;
		for (const auto &event : Instrument::Recording::events()) {
			if (event.name == "enterUnorderedRegion" || event.name == "emitFPGAEvent" || event.name == "exitUnorderedRegion")
				hooks.push_back(event.name);
		}
		EXPECT_EQ(hooks, c._hooks);
	}
}

// The two start values are read one after the other, so a converted time
// can lie a little after the trace clock: after the region's end, where no
// sort can put it.  It is taken as the time the batch is handled.
TEST(FPGAInstrumentationRecords, ATimeAheadOfTheTraceClockIsTakenAsTheBatchsTime)
{
	FPGAAcceleratorInstrumentation service;
	FPGAAcceleratorInstrumentation::HandleWithInfo handle = {};
	handle.info.freq = 1000;
	handle.startTimeFpga = 0;
	handle.startTimeCpu = Instrument::Recording::clockNanoseconds() + 1000000000;
	service.setHandle(handle);
	const mirtu_ins_event events[] = {{80, MIRTU_EVENT_TYPE_BURST_OPEN, 5, 1}, {0, MIRTU_EVENT_TYPE_INVALID, 0, 0}};
	Instrument::Recording::clear();
	const uint64_t before = Instrument::Recording::clockNanoseconds();
	service.handleEvents(events, 2);
	const uint64_t after = Instrument::Recording::clockNanoseconds();
	std::vector<uint64_t> times;
	for (const auto &event : Instrument::Recording::events()) {
		if (event.name == "emitFPGAEvent")
			times.push_back(std::stoull(event.arguments.substr(event.arguments.rfind(' ') + 1)));
	}
	ASSERT_EQ(times.size(), 1u);
	EXPECT_GE(times[0], before);
	EXPECT_LE(times[0], after);
}

class FPGAInstrumentationTest : public BoardFixture {
protected:
	FPGAAcceleratorInstrumentation::HandleWithInfo handleOf(unsigned index)
	{
		size_t count = 0;
		mirtu_acc_handle handles[8];
		EXPECT_EQ(mirtuGetAccs(0, 8, handles, &count), MIRTU_SUCCESS);
		FPGAAcceleratorInstrumentation::HandleWithInfo handle = {};
		handle.handle = handles[index];
		mirtuGetAccInfo(handle.handle, &handle.info);
		handle.startTimeFpga = 0;
		handle.startTimeCpu = 0;
		return handle;
	}

	//! Runs count addOne tasks on the accelerator one after the other, each
	//! adding one to the 8-byte word at words.
	void runAddOneTasks(void *words, unsigned count)
	{
		FPGAType addOne("addOne");
		kordo_task_info_t info = kordo_task_info_t();
		int sizes[2] = {4, 4}, offsets[2] = {0, 4};
		info.num_args = 2;
		info.sizeof_table = sizes;
		info.offset_table = offsets;
		const uint32_t args[2] = {(uint32_t) (uintptr_t) words, 8};
		for (unsigned t = 0; t < count; t++) {
			DeviceEnvironment environment;
			_accelerator->generateDeviceEvironment(environment, &addOne.implementation);
			_accelerator->submitDevice(environment, args, &info, nullptr);
			ASSERT_TRUE(waitFor(_accelerator->getDeviceSubmissionFinished(environment)));
		}
	}
};

TEST_F(FPGAInstrumentationTest, RecordsWrittenJustBeforeTheStopAreEmitted)
{
	// The model is stepped by hand: only the records written here exist.
	_board._model->stop();
	_board._model->runUntilIdle();
	ASSERT_TRUE(_board._model->instrumentationRing(0).has_value());
	FPGAAcceleratorInstrumentation service;
	FPGAAcceleratorInstrumentation::HandleWithInfo handle = handleOf(0);
	service.setHandle(handle);
	service.initializeService(0);
	for (uint64_t k = 0; k < 40; k++)
		ASSERT_TRUE(_board._model->writeRecord(0, 80, (uint32_t) (k % 2), 1000 * k, k));
	service.shutdownService();
	EXPECT_EQ(service.emittedEvents(), 40u);
}

// The start time comes from the counter the library reads, the records'
// timestamps from the accelerator: the conversion holds only when both are
// one clock at the accelerator's frequency.  They were two (the register
// counted nanoseconds since the board's attach, the records the model's
// own cycles), which put every converted time at the clamp.
TEST_F(FPGAInstrumentationTest, TheRecordsAreStampedOnTheCounterTheLibraryReads)
{
	FPGAAcceleratorInstrumentation::HandleWithInfo handle = handleOf(2);
	const double hertz = 100000000;

	// The register's rate, between the bounds of two reads' steady times.
	const auto outerStart = std::chrono::steady_clock::now();
	uint64_t first = 0, second = 0;
	ASSERT_EQ(mirtuGetAccCurrentTime(handle.handle, &first), MIRTU_SUCCESS);
	const auto innerStart = std::chrono::steady_clock::now();
	sleepUs(20000);
	const auto innerEnd = std::chrono::steady_clock::now();
	ASSERT_EQ(mirtuGetAccCurrentTime(handle.handle, &second), MIRTU_SUCCESS);
	const auto outerEnd = std::chrono::steady_clock::now();
	const double cycles = (double) (second - first);
	EXPECT_GE(cycles + 1, hertz * std::chrono::duration<double>(innerEnd - innerStart).count());
	EXPECT_LE(cycles, hertz * std::chrono::duration<double>(outerEnd - outerStart).count() + 1);

	void *words = _accelerator->accel_allocate(64).first;
	uint64_t before = 0, after = 0;
	ASSERT_EQ(mirtuGetAccCurrentTime(handle.handle, &before), MIRTU_SUCCESS);
	ASSERT_NO_FATAL_FAILURE(runAddOneTasks(words, 1));
	ASSERT_EQ(mirtuGetAccCurrentTime(handle.handle, &after), MIRTU_SUCCESS);
	mirtu_ins_event events[FPGAAcceleratorInstrumentation::EventsPerRead];
	ASSERT_EQ(mirtuGetInstrumentData(handle.handle, events, FPGAAcceleratorInstrumentation::EventsPerRead), MIRTU_SUCCESS);
	unsigned bursts = 0;
	for (const mirtu_ins_event &event : events) {
		if (event.eventType == MIRTU_EVENT_TYPE_INVALID)
			break;
		if (event.eventType != MIRTU_EVENT_TYPE_BURST_OPEN && event.eventType != MIRTU_EVENT_TYPE_BURST_CLOSE)
			continue;
		bursts++;
		EXPECT_GE(event.timestamp, before);
		EXPECT_LE(event.timestamp, after);
	}
	EXPECT_EQ(bursts, 2u);
	_accelerator->accel_free(words);
}

TEST_F(FPGAInstrumentationTest, ACPUTheSystemRefusesGivesAnUnpinnedThread)
{
	for (int cpu : {0, (int) std::thread::hardware_concurrency() + 3, 5000}) {
		SCOPED_TRACE(cpu);
		FPGAAcceleratorInstrumentation service;
		FPGAAcceleratorInstrumentation::HandleWithInfo handle = handleOf(0);
		service.setHandle(handle);
		service.initializeService(cpu);
		EXPECT_EQ(service.isPinned(), cpu == 0);
		service.shutdownService();
	}
}

TEST_F(FPGAInstrumentationTest, FrequencyZeroIsFatalNamingTheAccelerator)
{
	FPGAAcceleratorInstrumentation service;
	FPGAAcceleratorInstrumentation::HandleWithInfo handle = handleOf(2);
	handle.info.freq = 0;
	service.setHandle(handle);
	EXPECT_DEATH(service.initializeService(0), "FPGA accelerator 2 has the frequency 0");
}

// The service drains while the threaded model writes the records of tasks
// that run back to back.  Interleaving: the model stores a record's time
// and value, then its type, while the service's read copies the slot; a
// read that sees the type must not keep fields older than it, and its
// marking of the slot empty must not meet the model's next write of it.
// Every record arrives once, or is counted lost by the model.
TEST_F(FPGAInstrumentationTest, RecordsWrittenWhileTheServiceDrainsArriveWhole)
{
	FPGAAcceleratorInstrumentation service;
	FPGAAcceleratorInstrumentation::HandleWithInfo handle = handleOf(2);
	handle.startTimeFpga = _board._model->now();
	service.setHandle(handle);
	service.initializeService(0);
	void *words = _accelerator->accel_allocate(64).first;
	const unsigned tasks = 300;
	ASSERT_NO_FATAL_FAILURE(runAddOneTasks(words, tasks));
	service.shutdownService();
	EXPECT_EQ(service.emittedEvents() + _board._model->lostRecords(2), 2u * tasks);
	EXPECT_EQ(((uint64_t *) dma(words, 8))[0], tasks);
	_accelerator->accel_free(words);
}
