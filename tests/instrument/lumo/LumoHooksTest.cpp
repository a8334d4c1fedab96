// The trace back-end's hooks called directly, each case in a fresh child
// process (liblumo traces a process once) whose main thread is traced from
// mainThreadBegin to mainThreadEnd: the events and payload bytes each hook
// writes, the streams of the threads that did not start through the
// runtime, and the tags that pair a created thread with its creator.  The
// configured level is read once per process, when the library loads: the
// cases of other levels than the default 2 run in a new process of this
// program (LumoHooksChild).

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <InstrumentAddTask.hpp>
#include <InstrumentBlockingAPI.hpp>
#include <InstrumentDependencySubsystemEntryPoints.hpp>
#include <InstrumentFPGAEvents.hpp>
#include <InstrumentInitAndShutdown.hpp>
#include <InstrumentLeaderThread.hpp>
#include <InstrumentMainThread.hpp>
#include <InstrumentMemory.hpp>
#include <InstrumentPthread.hpp>
#include <InstrumentScheduler.hpp>
#include <InstrumentTaskExecution.hpp>
#include <InstrumentTaskWait.hpp>
#include <InstrumentThreadManagement.hpp>
#include <InstrumentWorkerThread.hpp>

#include "instrument/EveryHook.hpp"
#include "instrument/lumo/TraceChecker.hpp"
#include "lumo/support/Child.hpp"
#include "lumo/support/TempDir.hpp"
#include "support/config/ProbeRunner.hpp"
#include "system/TrackingPoints.hpp"
#include "tasks/Task.hpp"
#include "tasks/TaskInfoManager.hpp"

using namespace Instrument;

namespace {
	typedef std::vector<uint8_t> bytes_t;

	bytes_t le(uint64_t value, size_t width)
	{
		bytes_t bytes;
		for (size_t i = 0; i < width; i++)
			bytes.push_back((uint8_t) (value >> (8 * i)));
		return bytes;
	}

	bytes_t operator+(bytes_t a, bytes_t const &b)
	{
		a.insert(a.end(), b.begin(), b.end());
		return a;
	}

	bytes_t text(std::string const &label)
	{
		bytes_t bytes(label.begin(), label.end());
		bytes.push_back('\0');
		return bytes;
	}

	struct Expected {
		std::string mcv;
		bytes_t payload;
	};

	bool operator==(Expected const &a, Expected const &b)
	{
		return a.mcv == b.mcv && a.payload == b.payload;
	}

	std::ostream &operator<<(std::ostream &os, Expected const &event)
	{
		os << event.mcv << "[";
		for (size_t i = 0; i < event.payload.size() && i < 24; i++)
			os << (i ? " " : "") << (int) event.payload[i];
		return os << (event.payload.size() > 24 ? " ...]" : "]");
	}

	std::vector<Expected> asExpected(std::vector<trace::Event> const &events)
	{
		std::vector<Expected> result;
		for (trace::Event const &event : events)
			result.push_back({event.mcv, event.payload});
		return result;
	}

	//! What the main thread wrote between its "6Hm" and its "6HM".
	std::vector<trace::Event> betweenMainBeginAndEnd(TraceCheck::Result const &result)
	{
		trace::Stream const *main = result.mainStream();
		if (main == nullptr)
			return {};
		std::vector<trace::Event> events = TraceCheck::withoutFlushes(*main);
		std::vector<trace::Event> between;
		bool inside = false;
		for (trace::Event const &event : events) {
			if (event.mcv == "6HM")
				break;
			if (inside)
				between.push_back(event);
			if (event.mcv == "6Hm")
				inside = true;
		}
		return between;
	}

	//! A task type in the registry, as kordo_register_task_info leaves it.
	struct RegisteredType {
		kordo_task_implementation_info_t implementation;
		kordo_task_info_t info;

		explicit RegisteredType(char const *label)
		{
			implementation = kordo_task_implementation_info_t();
			implementation.device_type_id = kordo_host_device;
			implementation.task_type_label = label;
			implementation.declaration_source = "LumoHooksTest.cpp";
			info = kordo_task_info_t();
			info.implementation_count = 1;
			info.implementations = &implementation;
			TaskInfoManager::registerTaskInfo(&info);
		}
	};

	//! A task object with a chosen identifier, for the tracking points.  Its
	//! type is not registered and its (empty) symbol area is its own, so
	//! that making it allocates nothing.
	class TrackedTask {
		kordo_task_implementation_info_t _implementation;
		kordo_task_info_t _info;
		alignas(Task) unsigned char _storage[sizeof(Task)];
		alignas(64) unsigned char _symbols[1024];
		Task *_task;

	public:
		explicit TrackedTask(uint32_t id)
		{
			_implementation = kordo_task_implementation_info_t();
			_implementation.device_type_id = kordo_host_device;
			_implementation.task_type_label = "tracked";
			_info = kordo_task_info_t();
			_info.implementation_count = 1;
			_info.implementations = &_implementation;
			assert(Task::symbolsSize(&_info) <= sizeof(_symbols));
			_task = new (_storage) Task(nullptr, 0, &_info, nullptr, nullptr, task_id_t(id), 0,
				TaskDataAccessesInfo(0), nullptr, nullptr, _symbols);
		}

		~TrackedTask()
		{
			_task->~Task();
		}

		TrackedTask(const TrackedTask &) = delete;
		TrackedTask &operator=(const TrackedTask &) = delete;

		Task *get()
		{
			return _task;
		}
	};

	InstrumentationContext context()
	{
		return ThreadInstrumentationContext::getCurrent();
	}

	//! The calls of one case, run on the traced main thread.
	struct HookCase {
		char const *name;
		std::function<void()> calls;
		std::vector<Expected> events;
	};

	std::string const longLabel(2000, 'x');

	std::vector<HookCase> const &level2Cases()
	{
		static std::vector<HookCase> const cases = {
			{"TaskBody", [] {
				startTask(task_id_t(9), context());
				endTask(task_id_t(9), context());
			}, {{"6t[", {}}, {"6Tx", le(9, 4)}, {"6Te", le(9, 4)}, {"6t]", {}}}},
			{"TaskWaitWithoutTransition", [] {
				enterTaskWait(task_id_t(5), "probe.c:3", task_id_t(), false, context());
				exitTaskWait(task_id_t(5), false, context());
			}, {{"6Bw", {}}, {"6BW", {}}}},
			{"TaskWaitFromATask", [] {
				enterTaskWait(task_id_t(5), "probe.c:3", task_id_t(), true, context());
				exitTaskWait(task_id_t(5), true, context());
			}, {{"6Bw", {}}, {"6Tp", le(5, 4)}, {"6Tr", le(5, 4)}, {"6BW", {}}}},
			// Through the tracking points: from the runtime's code only the
			// hooks run, with no transition, so the task is neither paused
			// nor resumed in the trace.
			{"TaskWaitPointFromTheRuntime", [] {
				TrackedTask task(5);
				TrackingPoints::enterTaskWait(task.get(), "probe.c:3", false);
				TrackingPoints::exitTaskWait(task.get(), false);
			}, {{"6Bw", {}}, {"6BW", {}}}},
			{"TaskWaitPointFromUserCode", [] {
				TrackedTask task(5);
				TrackingPoints::enterTaskWait(task.get(), "probe.c:3", true);
				TrackingPoints::exitTaskWait(task.get(), true);
			}, {{"6Bw", {}}, {"6Tp", le(5, 4)}, {"6Tr", le(5, 4)}, {"6BW", {}}}},
			{"BlockAndWaitFor", [] {
				enterBlockCurrentTask(task_id_t(3), true, context());
				exitBlockCurrentTask(task_id_t(3), true, context());
				enterWaitFor(task_id_t(4), context());
				exitWaitFor(task_id_t(4), context());
				enterUnblockTask(task_id_t(6), false, context());
				exitUnblockTask(task_id_t(6), false, context());
			}, {{"6Bb", {}}, {"6Tp", le(3, 4)}, {"6Tr", le(3, 4)}, {"6BB", {}},
				{"6Bf", {}}, {"6Tp", le(4, 4)}, {"6Tr", le(4, 4)}, {"6BF", {}},
				{"6Bu", {}}, {"6BU", {}}}},
			{"SchedulerServerKeepsATask", [] {
				schedulerLockBecomesServer();
				schedulerLockServesTask(task_id_t(2));
				exitSchedulerLockAsServer(task_id_t(3));
				enterSchedulerLock();
				exitSchedulerLockAsClient(task_id_t(4));
				exitSchedulerLockAsClient();
				schedulerLockBecomesServer();
				exitSchedulerLockAsServer();
			}, {{"6S[", {}}, {"6Ss", {}}, {"6S@", {}}, {"6S]", {}}, {"6Sr", {}}, {"6S[", {}}, {"6S]", {}}}},
			// The status starts as progressing and is written on a change
			// only.
			{"WorkerStatusOnChangeOnly", [] {
				workerProgressing();
				workerResting();
				workerResting();
				workerAbsorbing();
				workerProgressing();
				workerProgressing();
			}, {{"6Pr", {}}, {"6Pa", {}}, {"6Pp", {}}}},
			{"WorkerLoop", [] {
				workerThreadBegin();
				enterHandleTask();
				exitHandleTask();
				enterSwitchTo();
				exitSwitchTo();
				enterSuspend();
				exitSuspend();
				enterResume();
				exitResume();
				enterSpongeMode();
				exitSpongeMode();
				workerThreadEnd();
			}, {{"6Hw", {}}, {"6W[", {}}, {"6Wt", {}}, {"6WT", {}}, {"6Ww", {}}, {"6WW", {}},
				{"6Ws", {}}, {"6WS", {}}, {"6Wr", {}}, {"6WR", {}}, {"6Wg", {}}, {"6WG", {}},
				{"6W]", {}}, {"6HW", {}}}},
			{"LeaderThread", [] {
				leaderThreadBegin();
				leaderThreadSpin();
				leaderThreadEnd();
			}, {{"6Hl", {}}, {"6HL", {}}}},
			{"KernelThreads", [] {
				pthreadPause();
				pthreadResume();
				pthreadCool();
				pthreadSignal(77);
				pthreadBind(78, 3);
				threadWillSuspend(thread_id_t(), compute_place_id_t(1), false);
				threadWillSuspend(thread_id_t(), compute_place_id_t(1), true);
			}, {{"OHp", {}}, {"OHr", {}}, {"OHc", {}}, {"6W*", le(77, 4)}, {"OAr", le(3, 4) + le(78, 4)}, {"OHc", {}}}},
			{"SubmitSpawnAndAccesses", [] {
				enterSubmitTask(true);
				enterRegisterTaskDataAcesses();
				exitRegisterTaskDataAcesses();
				exitSubmitTask(task_id_t(1), true, context());
				enterSpawnFunction(false);
				exitSpawnFunction(false);
				enterUnregisterTaskDataAcesses();
				exitUnregisterTaskDataAcesses();
			}, {{"6U[", {}}, {"6Dr", {}}, {"6DR", {}}, {"6U]", {}}, {"6F[", {}}, {"6F]", {}}, {"6Du", {}}, {"6DU", {}}}},
			// Level 3 only.
			{"MemoryAndReadyTasksAreLeftOut", [] {
				memoryAllocEnter();
				memoryAllocExit();
				memoryFreeEnter();
				memoryFreeExit();
				enterAddReadyTask();
				exitAddReadyTask();
				enterProcessReadyTasks();
				exitProcessReadyTasks();
			}, {}},
			// The first task created in the process is task 1; its type,
			// registered after pre-initialisation, gets type 1 from it.
			{"FirstTaskDeclaresItsType", [] {
				RegisteredType late("late");
				enterCreateTask(&late.info, nullptr, 0, false, context());
				exitCreateTask(false);
				enterCreateTask(&late.info, nullptr, 0, false, context());
				exitCreateTask(false);
			}, {{"6C[", {}}, {"6Yc", le(1, 4) + text("late")}, {"6Tc", le(1, 4) + le(1, 4)}, {"6C]", {}},
				{"6C[", {}}, {"6Tc", le(2, 4) + le(1, 4)}, {"6C]", {}}}},
			{"PreinitFinishedDeclaresEveryType", [] {
				[[maybe_unused]] static RegisteredType types[2] = {RegisteredType("first"), RegisteredType("second")};
				preinitFinished();
			}, {{"6Yc", le(1, 4) + text("first")}, {"6Yc", le(2, 4) + text("second")}}},
			{"SpawnedTypeRegisteredDuringPreinitIsDeclaredOnce", [] {
				RegisteredType spawned("spawned");
				registeredNewSpawnedTaskType(&spawned.info);
				preinitFinished();
				registeredNewSpawnedTaskType(&spawned.info);
				enterCreateTask(&spawned.info, nullptr, 0, false, context());
				exitCreateTask(false);
			}, {{"6Yc", le(1, 4) + text("spawned")}, {"6C[", {}}, {"6Tc", le(1, 4) + le(1, 4)}, {"6C]", {}}}},
			{"LongLabelIsCut", [] {
				RegisteredType spawned(longLabel.c_str());
				registeredNewSpawnedTaskType(&spawned.info);
			}, {{"6Yc", le(1, 4) + text(longLabel.substr(0, 1019))}}},
			{"FPGAEvents", [] {
				startFPGAInstrumentation();
				emitFPGAEvent(0x0102030405060708ull, 9, 1, 1234);
				emitReverseOffloadingEvent(36, 0);
				emitReverseOffloadingEvent(36, 1);
			}, {{"Xse", le(0x0102030405060708ull, 8) + le(9, 4) + le(1, 4)},
				{"Xse", le(36, 8) + le(6660, 4) + le(0, 4)}, {"Xse", le(36, 8) + le(6660, 4) + le(1, 4)}}},
			{"UnorderedRegionAroundDeviceEvents", [] {
				startFPGAInstrumentation();
				enterUnorderedRegion();
				emitFPGAEvent(7, 80, 0, 1);
				exitUnorderedRegion();
			}, {{"OU[", {}}, {"Xse", le(7, 8) + le(80, 4) + le(0, 4)}, {"OU]", {}}}},
		};
		return cases;
	}

	std::vector<HookCase> const &level3Cases()
	{
		static std::vector<HookCase> const cases = {
			{"MemoryAndReadyTasks", [] {
				memoryAllocEnter();
				memoryAllocExit();
				memoryFreeEnter();
				memoryFreeExit();
				enterAddReadyTask();
				exitAddReadyTask();
				enterProcessReadyTasks();
				exitProcessReadyTasks();
				// A thread with no stream writes nothing, and stays alive.
				std::thread([] {
					memoryAllocEnter();
					memoryAllocExit();
					memoryFreeEnter();
					memoryFreeExit();
				}).join();
			}, {{"6Ma", {}}, {"6MA", {}}, {"6Mf", {}}, {"6MF", {}}, {"6Sa", {}}, {"6SA", {}}, {"6Sp", {}}, {"6SP", {}}}},
			// Three tasks made ready together: one entry and one exit.
			{"ReadyTasksPoint", [] {
				TrackedTask first(7);
				TrackedTask second(8);
				TrackedTask third(9);
				Task *tasks[] = {first.get(), second.get(), third.get()};
				TrackingPoints::enterAddReadyTasks(tasks, 3);
				TrackingPoints::exitAddReadyTasks();
			}, {{"6Sa", {}}, {"6SA", {}}}},
		};
		return cases;
	}

	std::vector<HookCase> const &level0Cases()
	{
		static std::vector<HookCase> const cases = {
			{"NothingAtAll", [] {
				RegisteredType spawned("spawned");
				registeredNewSpawnedTaskType(&spawned.info);
				enterCreateTask(&spawned.info, nullptr, 0, false, context());
				emitFPGAEvent(1, 2, 3, 4);
				memoryAllocEnter();
				std::thread([] { enterSpawnFunction(false); }).join();
			}, {}},
		};
		return cases;
	}

	//! Runs calls on the traced main thread of a fresh child and checks the
	//! trace; the child's mainThreadEnd runs when calls returns.
	struct TracedRun {
		ChildResult child;
		TraceCheck::Result trace;
	};

	//! Hooks called by hand: no CPU manager, no task life cycles.
	TraceCheck::Options byHand()
	{
		TraceCheck::Options options;
		options.wholeRun = false;
		return options;
	}

	TracedRun runTraced(TempDir const &dir, std::function<void()> const &calls,
		TraceCheck::Options const &options = byHand())
	{
		TracedRun run;
		run.child = runInChild([&] {
			mainThreadBegin();
			calls();
			mainThreadEnd();
		}, "", {{"LUMO_TRACEDIR", dir / "trace"}});
		run.trace = TraceCheck::check(dir / "trace", options);
		return run;
	}

	//! Runs the case named by LUMO_HOOKS_CASE, when this process is the
	//! child that a test of another level started.
	char const *childCase()
	{
		return getenv("LUMO_HOOKS_CASE");
	}

	void PrintTo(HookCase const &hookCase, std::ostream *os)
	{
		*os << hookCase.name;
	}

	class LumoHooks : public ::testing::TestWithParam<HookCase> {
	};
}

// Level 2, the default: this process's own level.
TEST_P(LumoHooks, WritesItsEventsInOrder)
{
	HookCase const &hookCase = GetParam();
	TempDir dir;
	TracedRun run = runTraced(dir, hookCase.calls);
	ASSERT_TRUE(run.child.exited && run.child.exitCode == 0) << run.child.err;
	EXPECT_EQ(run.child.err, "");
	EXPECT_TRUE(run.trace.ok()) << run.trace.describe();
	EXPECT_EQ(asExpected(betweenMainBeginAndEnd(run.trace)), hookCase.events);
}

INSTANTIATE_TEST_SUITE_P(Level2, LumoHooks, ::testing::ValuesIn(level2Cases()),
	[](::testing::TestParamInfo<HookCase> const &info) { return std::string(info.param.name); });

// The side of the cases of other levels that runs in the child.
TEST(LumoHooksChild, RunCase)
{
	if (childCase() == nullptr)
		GTEST_SKIP() << "only in a child of LumoHooksAtLevel";
	for (auto const *cases : {&level0Cases(), &level3Cases()}) {
		for (HookCase const &hookCase : *cases) {
			if (hookCase.name == std::string(childCase())) {
				mainThreadBegin();
				hookCase.calls();
				mainThreadEnd();
				return;
			}
		}
	}
	FAIL() << "no case " << childCase();
}

namespace {
	struct LevelCase {
		int level;
		HookCase hookCase;
	};

	std::vector<LevelCase> otherLevelCases()
	{
		std::vector<LevelCase> cases;
		for (HookCase const &hookCase : level0Cases())
			cases.push_back({0, hookCase});
		for (HookCase const &hookCase : level3Cases())
			cases.push_back({3, hookCase});
		return cases;
	}

	void PrintTo(LevelCase const &levelCase, std::ostream *os)
	{
		*os << levelCase.hookCase.name << " at level " << levelCase.level;
	}

	class LumoHooksAtLevel : public ::testing::TestWithParam<LevelCase> {
	};
}

TEST_P(LumoHooksAtLevel, WritesItsEventsInOrder)
{
	LevelCase const &levelCase = GetParam();
	ProbeRunner runner;
	TempDir dir;
	setenv("LUMO_TRACEDIR", (dir / "trace").c_str(), 1);
	setenv("LUMO_HOOKS_CASE", levelCase.hookCase.name, 1);
	const std::string override = "instrument.lumo.level=" + std::to_string(levelCase.level);
	ProbeResult result = runner.run(LUMO_HOOKS_TEST_PROGRAM, nullptr, override.c_str(),
		{"--gtest_filter=LumoHooksChild.RunCase"});
	unsetenv("LUMO_HOOKS_CASE");
	unsetenv("LUMO_TRACEDIR");
	ASSERT_TRUE(result.exited && result.status == 0) << result.out << result.err;

	TraceCheck::Options options = byHand();
	options.level = levelCase.level;
	TraceCheck::Result trace = TraceCheck::check(dir / "trace", options);
	EXPECT_TRUE(trace.ok()) << trace.describe();
	if (levelCase.level == 0) {
		// The streams hold their header only: the final flush pair never
		// reaches the file.  The thread with no stream got none.
		ASSERT_EQ(trace.streams.size(), 1u);
		EXPECT_TRUE(trace.streams[0].events.empty());
	} else {
		EXPECT_EQ(trace.streams.size(), 1u) << "a thread without a stream got one";
		EXPECT_EQ(asExpected(betweenMainBeginAndEnd(trace)), levelCase.hookCase.events);
	}
}

INSTANTIATE_TEST_SUITE_P(OtherLevels, LumoHooksAtLevel, ::testing::ValuesIn(otherLevelCases()),
	[](::testing::TestParamInfo<LevelCase> const &info) {
		return "Level" + std::to_string(info.param.level) + "_" + info.param.hookCase.name;
	});

TEST(LumoHooks, MainThreadStreamStartsAndEndsTheProcess)
{
	TempDir dir;
	TracedRun run = runTraced(dir, [] {});
	ASSERT_TRUE(run.child.exited && run.child.exitCode == 0) << run.child.err;
	EXPECT_TRUE(run.trace.ok()) << run.trace.describe();
	ASSERT_EQ(run.trace.streams.size(), 1u);
	std::vector<Expected> expected = {{"OHx", le((uint32_t) -1, 4) + le((uint32_t) -1, 4) + le(0, 8)}};
	for (int i = 0; i < 100; i++)
		expected.push_back({"OB.", {}});
	expected.push_back({"6Hm", {}});
	expected.push_back({"6HM", {}});
	expected.push_back({"OHe", {}});
	EXPECT_EQ(asExpected(TraceCheck::withoutFlushes(run.trace.streams[0])), expected);

	// Every process of a run is its own loom, named after its host and
	// process id, and application 1.
	char host[65] = {};
	gethostname(host, sizeof(host) - 1);
	auto const &lumo = run.trace.streams[0].metadata["lumo"];
	const int64_t pid = lumo["pid"].get<int64_t>();
	EXPECT_EQ(lumo["loom"], std::string(host) + "." + std::to_string(pid));
	EXPECT_EQ(lumo["app_id"], 1);
	EXPECT_EQ(lumo["tid"], pid);
}

// Regression: a thread the runtime did not start (a program's own) that
// spawned a function, unblocked a task or fulfilled an event ended the
// process in liblumo with "thread is not initialized": such a thread has
// no stream until its first event gives it one, which its exit ends.
TEST(LumoHooks, ThreadWithoutStreamGetsOneAtItsFirstEvent)
{
	TempDir dir;
	TracedRun run = runTraced(dir, [] {
		std::thread([] {
			enterSpawnFunction(false);
			exitSpawnFunction(false);
		}).join();
	});
	ASSERT_TRUE(run.child.exited && run.child.exitCode == 0) << run.child.err;
	EXPECT_EQ(run.child.err, "");
	EXPECT_TRUE(run.trace.ok()) << run.trace.describe();
	ASSERT_EQ(run.trace.streams.size(), 2u);
	trace::Stream const *main = run.trace.mainStream();
	ASSERT_NE(main, nullptr);
	trace::Stream const &other = (&run.trace.streams[0] == main) ? run.trace.streams[1] : run.trace.streams[0];
	const std::vector<Expected> expected = {
		{"OHx", le((uint32_t) -1, 4) + le((uint32_t) -1, 4) + le(0, 8)}, {"6F[", {}}, {"6F]", {}}, {"OHe", {}}};
	EXPECT_EQ(asExpected(TraceCheck::withoutFlushes(other)), expected);
}

// Each thread that is not a worker keeps its own status: with one record
// for all of them, the second thread's change would be taken for a repeat
// of the first one's and left out.
TEST(LumoHooks, EachOtherThreadKeepsItsOwnWorkerStatus)
{
	TempDir dir;
	TracedRun run = runTraced(dir, [] {
		for (int i = 0; i < 2; i++)
			std::thread([] { workerResting(); }).join();
	});
	ASSERT_TRUE(run.child.exited && run.child.exitCode == 0) << run.child.err;
	EXPECT_TRUE(run.trace.ok()) << run.trace.describe();
	EXPECT_EQ(run.trace.counts()["6Pr"], 2u);
}

// The tag of "OHC" and "OHx" is the thread object's address widened with
// sign extension: a 32-bit address with its high bit set becomes
// 0xffffffff8..., the same on both sides.
TEST(LumoHooks, CreatorAndCreatedThreadCarryTheSameTag)
{
	void *object = (void *) (uintptr_t) 0x80001000u;
	const uint64_t tag = (sizeof(void *) == 4) ? 0xffffffff80001000ull : 0x80001000ull;
	TempDir dir;
	TracedRun run = runTraced(dir, [object] {
		pthreadCreate(-1, object);
		std::thread([object] {
			pthreadBegin(getpid(), -1, object);
			pthreadEnd();
		}).join();
	});
	ASSERT_TRUE(run.child.exited && run.child.exitCode == 0) << run.child.err;
	EXPECT_TRUE(run.trace.ok()) << run.trace.describe();
	EXPECT_EQ(asExpected(betweenMainBeginAndEnd(run.trace)), (std::vector<Expected>{{"OHC", le((uint32_t) -1, 4) + le(tag, 8)}}));
	ASSERT_EQ(run.trace.streams.size(), 2u);
	for (trace::Stream const &stream : run.trace.streams) {
		if (&stream == run.trace.mainStream())
			continue;
		ASSERT_FALSE(stream.events.empty());
		EXPECT_EQ(stream.events[0].mcv, "OHx");
		EXPECT_EQ(stream.events[0].field<uint64_t>(8), tag);
		EXPECT_EQ(stream.events[0].field<int32_t>(0), -1);
		EXPECT_EQ(stream.events[0].field<int32_t>(4), (int32_t) stream.metadata["lumo"]["pid"].get<int64_t>());
	}
}

// An FPGA instrumentation thread has a stream of its own that requires the
// FPGA model; the device clock is the trace clock.
TEST(LumoHooks, FPGAInstrumentationThreadHasItsOwnStream)
{
	TempDir dir;
	TracedRun run = runTraced(dir, [] {
		startFPGAInstrumentation();
		std::thread([] {
			startFPGAInstrumentationNewThread();
			const uint64_t before = lumo_clock_now();
			const uint64_t now = getCPUTimeForFPGA();
			if (now < before || now > lumo_clock_now())
				abort();
			// A device time earlier than the events before it is kept.
			emitFPGAEvent(5, 6, 0, 1);
			stopFPGAInstrumentation();
		}).join();
	});
	ASSERT_TRUE(run.child.exited && run.child.exitCode == 0) << run.child.err;
	EXPECT_TRUE(run.trace.ok()) << run.trace.describe();
	ASSERT_EQ(run.trace.streams.size(), 2u);
	EXPECT_EQ(run.trace.mainStream()->metadata["lumo"]["require"]["mirtu"], "1.0.0");
	for (trace::Stream const &stream : run.trace.streams) {
		if (&stream == run.trace.mainStream())
			continue;
		std::vector<trace::Event> events = TraceCheck::withoutFlushes(stream);
		ASSERT_EQ(asExpected(events), (std::vector<Expected>{
			{"OHx", le((uint32_t) -1, 4) + le((uint32_t) -1, 4) + le(0, 8)},
			{"Xse", le(5, 8) + le(6, 4) + le(0, 4)}, {"OHe", {}}}));
		EXPECT_EQ(events[1].clock, 1u);
		EXPECT_EQ(stream.metadata["lumo"]["require"]["mirtu"], "1.0.0");
		EXPECT_FALSE(stream.metadata["lumo"]["require"].contains("kordo"));
	}
}

// Hooks that write events before the process starts or after it ended find
// no trace to write into: they write nothing and the process goes on.
TEST(LumoHooks, EventsOutsideTheTracedProcessAreDropped)
{
	TempDir dir;
	ChildResult child = runInChild([] {
		enterSpawnFunction(false);
		memoryAllocEnter();
		mainThreadBegin();
		mainThreadEnd();
		enterSpawnFunction(false);
		std::thread([] { enterSpawnFunction(false); }).join();
	}, "", {{"LUMO_TRACEDIR", dir / "trace"}});
	ASSERT_TRUE(child.exited && child.exitCode == 0) << child.err;
	TraceCheck::Result trace = TraceCheck::check(dir / "trace", byHand());
	EXPECT_TRUE(trace.ok()) << trace.describe();
	EXPECT_EQ(trace.streams.size(), 1u);
}

// Every hook of the interface on a traced thread, but those that start and
// end streams: the process survives them, and what they write reads back
// with known codes and sizes.
TEST(LumoHooks, EveryHookCanBeCalledOnATracedThread)
{
	// addCPUs reads the CPU manager's list, which this process has not.
	const std::set<std::string> streamHooks = {"mainThreadBegin", "mainThreadEnd", "pthreadBegin", "pthreadEnd",
		"startFPGAInstrumentationNewThread", "stopFPGAInstrumentation", "addCPUs"};
	TempDir dir;
	TracedRun run = runTraced(dir, [&] {
		for (EveryHook::Call const &call : EveryHook::table()) {
			if (streamHooks.count(call.name) == 0)
				call.call();
		}
	});
	ASSERT_TRUE(run.child.exited && run.child.exitCode == 0) << run.child.err;
	for (std::string const &problem : run.trace.problems) {
		EXPECT_EQ(problem.find("unknown code"), std::string::npos) << problem;
		EXPECT_EQ(problem.find("payload"), std::string::npos) << problem;
	}
}

TEST(LumoHooks, TableAndSealNameTheSameHooks)
{
	std::set<std::string> sealed;
	forEachHook([&](char const *name, auto) { sealed.insert(name); });
	std::set<std::string> called;
	for (EveryHook::Call const &call : EveryHook::table())
		called.insert(call.name);
	EXPECT_EQ(sealed, called);
}
