// The verbose log's entries and their collection, in one process: which
// slot a line goes through, the entry pools, the order and form of the
// written lines, and the identifiers that count whatever the areas.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <InstrumentAddTask.hpp>
#include <InstrumentComputePlaceManagement.hpp>
#include <InstrumentDependenciesByAccessLinks.hpp>
#include <InstrumentTaskExecution.hpp>
#include <InstrumentThreadInstrumentationContext.hpp>
#include <InstrumentThreadManagement.hpp>

#include "VerboseTestSupport.hpp"
#include "dependencies/linear-regions/DataAccessRegion.hpp"
#include "lowlevel/threads/ExternalThread.hpp"

using namespace Instrument;
using namespace VerboseTest;

// Counts the global allocations of the threads that ask for it.  The
// replacement operators pair malloc with free, which the compiler cannot
// tell from a mismatched pair where it inlines them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
	thread_local bool countAllocations = false;
	std::atomic<long> allocations(0);
}

void *operator new(size_t size)
{
	if (countAllocations)
		allocations.fetch_add(1, std::memory_order_relaxed);
	void *pointer = std::malloc(size == 0 ? 1 : size);
	if (pointer == nullptr)
		throw std::bad_alloc();
	return pointer;
}

void operator delete(void *pointer) noexcept
{
	std::free(pointer);
}

void operator delete(void *pointer, size_t) noexcept
{
	std::free(pointer);
}

namespace {
	::testing::Environment *const backend = ::testing::AddGlobalTestEnvironment(new InitializedBackend());

	compute_place_id_t newComputePlace(uint32_t number)
	{
		return compute_place_id_t(number, _concurrentUnorderedListSlotManager.getSlot());
	}

	// Every test starts with the areas off, an empty log and its own output,
	// and leaves the options as it found them.
	class VerboseLogTest : public ::testing::Test {
	protected:
		std::ostringstream _written;
		std::ostream *_savedOutput = nullptr;

		void SetUp() override
		{
			onlyArea(nullptr);
			ThreadInstrumentationContext::getCurrent();
			collect(true);
			// The tests stamp lines with small times of their own: no earlier
			// collection may raise them.
			_collectionStart.store(INT64_MIN);
			_savedOutput = _output;
			_output = &_written;
			_written.str("");
		}

		void TearDown() override
		{
			collect(true);
			_output = _savedOutput;
			onlyArea(nullptr);
			_useTimestamps.setValue(true);
			_dumpOnlyOnExit.setValue(false);
		}

		//! Queues a line with the given text and time stamp.
		static void logAt(InstrumentationContext const &context, char const *text, int64_t seconds, int32_t nanoseconds)
		{
			LogEntry *entry = beginLine(context);
			entry->_contents << text;
			entry->_timestamp = timestamp_t{seconds, nanoseconds};
			addLogEntry(entry);
		}

		std::vector<std::string> writtenLines() const
		{
			std::vector<std::string> lines;
			std::istringstream text(_written.str());
			for (std::string line; std::getline(text, line);)
				lines.push_back(line);
			return lines;
		}
	};

	struct SlotCase {
		char const *label;
		bool named;
		bool withComputePlace;
		bool sharedSlot;
		char const *prefix;
	};

	void PrintTo(SlotCase const &c, std::ostream *os)
	{
		*os << c.label;
	}

	class VerboseSlotTest : public ::testing::TestWithParam<SlotCase> {
	};
}

// A line of an external thread goes through the shared slot whatever its
// compute place, and so does a worker's line without a compute place: that
// context has no slot of its own (-1 indexes no slot of the lists).
TEST_P(VerboseSlotTest, LineGoesThroughItsSlot)
{
	SlotCase const &c = GetParam();
	compute_place_id_t const place = c.withComputePlace ? newComputePlace(2) : compute_place_id_t();
	InstrumentationContext context(task_id_t(), place, thread_id_t(3));
	if (c.named)
		context._externalThreadName = "main-thread";

	LogEntry *entry = getLogEntry(context);
	EXPECT_EQ(entry->_queueSlot, c.sharedSlot ? _concurrentUnorderedListExternSlot : place.getConcurrentUnorderedListSlot());
	entry->appendLocation(context);
	EXPECT_EQ(std::string(entry->_text.view()), c.prefix);
	entry->_text.reset();
	_freeEntries.push(entry, entry->_queueSlot);
}

INSTANTIATE_TEST_SUITE_P(Contexts, VerboseSlotTest, ::testing::Values(
	SlotCase{"WorkerOnComputePlace", false, true, false, "Thread:3 ComputePlace:2"},
	SlotCase{"WorkerWithoutComputePlace", false, false, true, "Thread:3 ComputePlace:unknown"},
	SlotCase{"ExternalWithComputePlace", true, true, true, "ExternalThread:main-thread"},
	SlotCase{"ExternalWithoutComputePlace", true, false, true, "ExternalThread:main-thread"}),
	[](::testing::TestParamInfo<SlotCase> const &info) { return std::string(info.param.label); });

// Each compute place's entries come back to its own pool, with an empty text
// and a fresh time stamp; once the pools hold enough entries, logging
// allocates nothing at all (neither entries nor text).
TEST_F(VerboseLogTest, EntriesReturnToTheirOwnPoolAndWarmedUpLoggingAllocatesNothing)
{
	InstrumentationContext const first(task_id_t(), newComputePlace(0), thread_id_t(0));
	InstrumentationContext const second(task_id_t(), newComputePlace(1), thread_id_t(1));
	_verboseTaskExecution = true;
	constexpr int Lines = 50;
	auto logRound = [&] {
		for (int i = 0; i < Lines; i++) {
			startTask(task_id_t(100000 + i), first);
			endTask(task_id_t(100000 + i), second);
		}
	};

	logRound();
	collect(false);
	size_t const allocated = _allocatedEntries.load();

	for (int round = 0; round < 3; round++) {
		countAllocations = true;
		allocations = 0;
		logRound();
		countAllocations = false;
		EXPECT_EQ(allocations.load(), 0) << "round " << round;
		EXPECT_EQ(_allocatedEntries.load(), allocated);
		collect(false);
	}

	for (InstrumentationContext const *context : {&first, &second}) {
		LogEntry *entry = getLogEntry(*context);
		EXPECT_EQ(entry->_queueSlot, context->_computePlaceId.getConcurrentUnorderedListSlot());
		EXPECT_TRUE(entry->_text.view().empty());
		timestamp_t const stamp = entry->_timestamp;
		LogEntry *next = getLogEntry(*context);
		EXPECT_FALSE(next->_timestamp < stamp);
		for (LogEntry *taken : {entry, next})
			_freeEntries.push(taken, taken->_queueSlot);
	}
}

// Lines of all slots in time order, the nanoseconds always nine digits.
TEST_F(VerboseLogTest, LinesAreSortedByTimeAcrossSlots)
{
	InstrumentationContext const first(task_id_t(), newComputePlace(0), thread_id_t(0));
	InstrumentationContext const second(task_id_t(), newComputePlace(1), thread_id_t(1));
	logAt(first, " a", 7, 42);
	logAt(first, " c", 152, 3456);
	logAt(second, " b", 7, 999999999);
	logAt(second, " first", 5, 0);
	collect(false);
	EXPECT_EQ(writtenLines(), (std::vector<std::string>{
		"5.000000000 Thread:1 ComputePlace:1 first",
		"7.000000042 Thread:0 ComputePlace:0 a",
		"7.999999999 Thread:1 ComputePlace:1 b",
		"152.000003456 Thread:0 ComputePlace:0 c"}));
}

// Without time stamps a batch is written as it was collected: slot by slot,
// each slot's lines in the order they were logged (not last-collected
// first, which would write every millisecond of the log backwards).
TEST_F(VerboseLogTest, WithoutTimeStampsLinesComeInCollectionOrder)
{
	_useTimestamps.setValue(false);
	InstrumentationContext const first(task_id_t(), newComputePlace(0), thread_id_t(0));
	InstrumentationContext const second(task_id_t(), newComputePlace(1), thread_id_t(1));
	logAt(second, " b1", 0, 0);
	logAt(first, " a1", 0, 0);
	logAt(second, " b2", 0, 0);
	logAt(first, " a2", 0, 0);
	logAt(first, " a3", 0, 0);
	collect(false);
	EXPECT_EQ(writtenLines(), (std::vector<std::string>{
		"Thread:0 ComputePlace:0 a1",
		"Thread:0 ComputePlace:0 a2",
		"Thread:0 ComputePlace:0 a3",
		"Thread:1 ComputePlace:1 b1",
		"Thread:1 ComputePlace:1 b2"}));
}

// Only the exit writes: the periodic collections leave everything queued
// (there is no leader thread here, so none is exiting), the final flush
// writes it all.
TEST_F(VerboseLogTest, DumpOnlyOnExitWritesEverythingAtTheFinalFlushOnly)
{
	_dumpOnlyOnExit.setValue(true);
	InstrumentationContext const context(task_id_t(), newComputePlace(0), thread_id_t(0));
	_verboseTaskExecution = true;
	for (int i = 0; i < 3; i++) {
		startTask(task_id_t(i), context);
		collect(false);
	}
	EXPECT_EQ(_written.str(), "");
	collect(true);
	std::vector<std::string> const lines = writtenLines();
	ASSERT_EQ(lines.size(), 3u);
	for (int i = 0; i < 3; i++)
		EXPECT_NE(lines[i].find("Thread:0 ComputePlace:0 --> Task " + std::to_string(i)), std::string::npos) << lines[i];
}

// A line stamped after a collection started waits for the next one (a line
// stamped before it may still be on its way); the final flush writes every
// pending line.
TEST_F(VerboseLogTest, FinalFlushWritesEveryPendingLine)
{
	InstrumentationContext const context(task_id_t(), newComputePlace(0), thread_id_t(0));
	// Far in the future of the monotonic clock.
	logAt(context, " later", INT32_MAX, 0);
	logAt(context, " now", 0, 1);
	collect(false);
	EXPECT_EQ(writtenLines(), (std::vector<std::string>{"0.000000001 Thread:0 ComputePlace:0 now"}));
	collect(true);
	EXPECT_EQ(writtenLines(), (std::vector<std::string>{
		"0.000000001 Thread:0 ComputePlace:0 now",
		std::to_string(INT32_MAX) + ".000000000 Thread:0 ComputePlace:0 later"}));
}

// Race: a line queued after the collection passed its slot.  Thread A takes
// an entry (stamped t1) and is still filling it when the collection starts;
// thread B logs a line stamped t2 > t1 on another slot and queues it; the
// collection writes B's line, then A queues its entry.  The next collection
// wrote A's line with t1 after B's with t2: the log went back in time at
// every millisecond boundary where a thread was logging.  Now an entry queued
// after a collection started takes that collection's start as its stamp.
TEST_F(VerboseLogTest, EntryQueuedAfterTheCollectionPassedItsSlotStaysInTimeOrder)
{
	InstrumentationContext const a(task_id_t(), newComputePlace(0), thread_id_t(0));
	InstrumentationContext const b(task_id_t(), newComputePlace(1), thread_id_t(1));
	LogEntry *late = beginLine(a);
	late->_contents << " late";
	_verboseTaskExecution = true;
	startTask(task_id_t(1), b);
	collect(false);
	addLogEntry(late);
	collect(true);

	std::vector<std::string> const lines = writtenLines();
	ASSERT_EQ(lines.size(), 2u);
	EXPECT_NE(lines[0].find("Thread:1 ComputePlace:1 --> Task 1"), std::string::npos) << lines[0];
	EXPECT_NE(lines[1].find("Thread:0 ComputePlace:0 late"), std::string::npos) << lines[1];
	// Same form on both lines ("<seconds>.<nine digits> "): compare the
	// times as numbers.
	auto nanoseconds = [](std::string const &line) {
		size_t const dot = line.find('.');
		return std::stoll(line.substr(0, dot)) * 1000000000 + std::stoll(line.substr(dot + 1, 9));
	};
	EXPECT_LE(nanoseconds(lines[0]), nanoseconds(lines[1]));
}

// The leader thread's own line is part of the batch that writes it.
TEST_F(VerboseLogTest, LeaderThreadSpinLineIsPartOfItsBatch)
{
	_verboseLeaderThread = true;
	collect(false);
	std::vector<std::string> const lines = writtenLines();
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_NE(lines[0].find(" ExternalThread:external --- LeaderThreadSpin"), std::string::npos) << lines[0];
	_verboseLeaderThread = false;
	collect(false);
	EXPECT_EQ(writtenLines().size(), 1u);
}

// Identifiers are handed out whether their area is on or not: the numbers
// a line shows are the same whatever the areas.
TEST_F(VerboseLogTest, IdentifiersKeepCountingWhileTheirAreaIsOff)
{
	InstrumentationContext const context(task_id_t(), newComputePlace(0), thread_id_t(0));
	task_id_t const off = enterCreateTask(nullptr, nullptr, 0, false, context);
	_verboseAddTask = true;
	task_id_t const on = enterCreateTask(nullptr, nullptr, 0, false, context);
	EXPECT_EQ((long) on, (long) off + 1);

	_verboseDependenciesByAccessLinks = false;
	DataAccessRegion const region((void *) 64, 8);
	data_access_id_t const a = createdDataAccess(nullptr, READ_ACCESS_TYPE, false, region, false, false, false,
		Instrument::regular_access_type, task_id_t(), context);
	data_access_id_t const b = fragmentedDataAccess(a, region, context);
	_verboseDependenciesByAccessLinks = true;
	data_access_id_t const c = createdDataSubaccessFragment(a, context);
	EXPECT_EQ((long) b, (long) a + 1);
	EXPECT_EQ((long) c, (long) b + 1);

	thread_id_t first, second;
	enterThreadCreation(first, compute_place_id_t(0));
	_verboseThreadManagement = true;
	enterThreadCreation(second, compute_place_id_t(0));
	EXPECT_EQ((uint32_t) second, (uint32_t) first + 1);

	// In collection order: the shared slot, taken first, then the compute
	// place's.
	std::vector<std::string> const lines = drain();
	EXPECT_EQ(lines, (std::vector<std::string>{
		"ExternalThread:external --> CreateThread " + std::to_string((uint32_t) second),
		"Thread:0 ComputePlace:0 --> AddTask " + std::to_string((long) on),
		"Thread:0 ComputePlace:0 <-> CreatedDataSubaccessFragment " + std::to_string((long) a)
			+ " newSubaccessFragment:" + std::to_string((long) c) + " triggererTask:-1"}));
}

// A GPU compute place is numbered -2 (all bits set but one) and has a slot
// of its own.
TEST_F(VerboseLogTest, GPUComputePlaceHasItsNumberAndASlotOfItsOwn)
{
	compute_place_id_t const gpu = createdCUDAGPU();
	compute_place_id_t const cpu = createdCPU(0, 0);
	EXPECT_EQ((int32_t) (uint32_t) gpu, -2);
	EXPECT_NE(gpu.getConcurrentUnorderedListSlot(), Slot());
	EXPECT_NE(gpu.getConcurrentUnorderedListSlot(), _concurrentUnorderedListExternSlot);
	EXPECT_NE(gpu.getConcurrentUnorderedListSlot(), cpu.getConcurrentUnorderedListSlot());
}

namespace {
	//! Runs body on a new thread that is the external thread of that name.
	template <typename Body>
	void onExternalThread(char const *name, Body body)
	{
		std::thread thread([&] {
			ExternalThread self(name);
			self.initializeExternalThread();
			body(self);
			ExternalThread::setCurrentExternalThread(nullptr);
		});
		thread.join();
	}
}

// The leader thread wakes every millisecond: its suspension lines need the
// leaderthread area too, other external threads' only threadmanagement.
TEST_F(VerboseLogTest, LeaderThreadSuspensionLinesNeedTheLeaderThreadArea)
{
	_verboseThreadManagement = true;
	for (bool leaderArea : {false, true}) {
		_verboseLeaderThread = leaderArea;
		for (char const *name : {"leader-thread", "main-thread"}) {
			onExternalThread(name, [](ExternalThread &self) {
				drain();
				threadWillSuspend(self.getInstrumentationId());
				threadHasResumed(self.getInstrumentationId());
			});
			std::vector<std::string> lines = drain();
			std::vector<std::string> expected;
			if (leaderArea || std::string(name) != "leader-thread") {
				expected = {
					"ExternalThread:" + std::string(name) + " --> SuspendThread ",
					"ExternalThread:" + std::string(name) + " <-- SuspendThread "};
			}
			EXPECT_EQ(lines, expected) << name << (leaderArea ? " with" : " without") << " the leaderthread area";
		}
	}
}

// The main thread reports under its name.
TEST_F(VerboseLogTest, MainThreadPrefixIsItsName)
{
	std::string prefix;
	onExternalThread("main-thread", [&](ExternalThread &) {
		LogEntry *entry = beginLine(ThreadInstrumentationContext::getCurrent());
		prefix = std::string(entry->_text.view());
		entry->_text.reset();
		_freeEntries.push(entry, entry->_queueSlot);
	});
	EXPECT_EQ(prefix, "ExternalThread:main-thread");
}
