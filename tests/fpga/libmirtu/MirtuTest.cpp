// libmirtu on the simulated board, with the hardware model stepped by the
// test: the pool, arguments, the commands on the rings, collection,
// initialisation and its failures, instrumentation and memory.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BoardFile.hpp"
#include "MirtuBoard.hpp"
#include "SimulatedBoard.hpp"
#include "StderrWrites.hpp"
#include "device-calls.h"
#include "device-files.h"
#include "hwqueues.h"
#include "libmirtu.h"
#include "mirtu-internal.hpp"

using fpga_test::BlockBuilder;
using fpga_test::StderrWrites;
using namespace mirtu_test;
using simboard::Board;
using simboard::BoardGuard;
using simboard::Fault;
using simboard::Operation;

namespace {

// The valid code as it sits in a header word, in its top byte (bits 56 to 63). Expected headers
// are built by OR-ing it in, and masking with ~Valid gives the header that remains once the
// hardware has consumed the command.
constexpr uint64_t Valid = uint64_t(HWQ_VALID_COMPLETE) << 56;

// Fixture for tests that drive the hardware model by hand. Nothing here starts a model thread, so
// the rings change when the test calls step(), runUntilIdle() or collect(), and can be inspected
// in between. Each test balances its own mirtuInit with mirtuFini; TearDown then checks that
// nothing was left.
class MirtuTest : public ::testing::Test {
protected:
	// Declared first, so it is destroyed last: the guard outlives the board and model below it.
	BoardGuard _guard;
	simboard::ModelBoard _board;
	std::vector<mirtu_acc_handle> _accs;

	// Separate from init() for the tests that count mappings or plan faults before mirtuInit runs.
	// The default DMA limit is 64 << 20 bytes, 64 MiB.
	void attach(const BlockBuilder &block, uint64_t dmaLimit = 64 << 20) { _board = attachBoard(block, dmaLimit); }

	// Returns void because gtest's ASSERT macros leave the function they stand in with a plain
	// return. The helpers below that return a value use EXPECT for the same reason, so a failure
	// in them is recorded and the test goes on.
	void init(const BlockBuilder &block = smallBoard())
	{
		attach(block);
		ASSERT_EQ(mirtuInit(), MIRTU_SUCCESS);
		size_t count = 0;
		ASSERT_EQ(mirtuGetNumAccs(0, &count), MIRTU_SUCCESS);
		_accs.resize(count);
		// `count` goes in as the capacity of the array and comes back as the number of handles
		// written, so the vector has to be resized before this call.
		ASSERT_EQ(mirtuGetAccs(0, count, _accs.data(), &count), MIRTU_SUCCESS);
		// The model leaves reset.
		_board._model->step();
		ASSERT_TRUE(_board._model->released());
	}

	void TearDown() override
	{
		// The model and the board go before the check, so that what the guard finds was left by
		// the test or the library and is not something the fixture still holds.
		_board._model.reset();
		_board._fpga.reset();
		EXPECT_TRUE(_guard.nothingLeft()) << "something is left open, mapped or allocated";
	}

	simboard::HardwareModel &model() { return *_board._model; }

	// The accelerators' subqueues lie one behind the other from CmdIn, each `length` words of 8
	// bytes. With length 64, accelerator 1 starts 512 bytes in. The length must be the one the
	// block was built with, or the pointer lands in the middle of another subqueue.
	uint64_t *cmdIn(unsigned accel, uint32_t length)
	{
		return reinterpret_cast<uint64_t *>(_board._fpga->fpgaMemory(CmdIn + 8 * accel * length, 8 * length));
	}

	// The same layout as cmdIn(), from CmdOut and with the command-out length, which a block can
	// set apart from the command-in length.
	uint64_t *cmdOut(unsigned accel, uint32_t length)
	{
		return reinterpret_cast<uint64_t *>(_board._fpga->fpgaMemory(CmdOut + 8 * accel * length, 8 * length));
	}

	//! A task with `args` arguments (id i, flags 1, value 1000 + i).
	mirtu_task_handle task(mirtu_task_id id, unsigned accel, unsigned args = 0)
	{
		mirtu_task_handle handle = nullptr;
		// at() throws for an accelerator number outside the list that init() filled, so a wrong
		// index ends the test at once.
		EXPECT_EQ(mirtuCreateTask(id, _accs.at(accel), 0, MIRTU_COMPUTE_ENABLE, &handle), MIRTU_SUCCESS);
		for (unsigned i = 0; i < args; ++i)
			EXPECT_EQ(mirtuAddArg(i, 1, 1000 + i, handle), MIRTU_SUCCESS);
		return handle;
	}

	//! Collects one finished task of the accelerator, stepping the model.
	mirtu_task_id collect(unsigned accel, mirtu_task_handle *handle = nullptr)
	{
		mirtu_task_handle got = nullptr;
		mirtu_task_id id = 0;
		// The model runs until it has nothing more to do, so a single try below must find a
		// report; PENDING here is a failure. One call may finish several submitted tasks, and
		// later calls then take the reports already waiting, one each and in order.
		model().runUntilIdle();
		EXPECT_EQ(mirtuTryGetFinishedTaskAccel(_accs.at(accel), &got, &id), MIRTU_SUCCESS);
		if (handle != nullptr)
			*handle = got;
		return id;
	}
};

// ---- The pool ----

TEST_F(MirtuTest, The1025thLiveTaskFindsThePoolFullAndADeleteMakesRoom)
{
	init();
	std::vector<mirtu_task_handle> handles(mirtu::PoolEntries);
	// Ids start at 1, because mirtuCreateTask refuses id 0.
	for (size_t i = 0; i < handles.size(); ++i)
		ASSERT_EQ(mirtuCreateTask(i + 1, _accs[0], 0, MIRTU_COMPUTE_ENABLE, &handles[i]), MIRTU_SUCCESS) << i;
	mirtu_task_handle extra = nullptr;
	EXPECT_EQ(mirtuCreateTask(5000, _accs[0], 0, MIRTU_COMPUTE_ENABLE, &extra), MIRTU_ENOMEM);
	// An entry in the middle of a full pool: the next create has to find this one hole, not just
	// look at either end.
	EXPECT_EQ(mirtuDeleteTask(&handles[700]), MIRTU_SUCCESS);
	EXPECT_EQ(handles[700], nullptr);
	ASSERT_EQ(mirtuCreateTask(5000, _accs[0], 0, MIRTU_COMPUTE_ENABLE, &extra), MIRTU_SUCCESS);
	// The new task takes the deleted one's place in the list, so the loop below deletes every live
	// entry exactly once.
	handles[700] = extra;
	for (mirtu_task_handle &handle : handles)
		EXPECT_EQ(mirtuDeleteTask(&handle), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
}

TEST_F(MirtuTest, CreateRefusesWhatWouldBreakThePool)
{
	init();
	mirtu_task_handle handle = nullptr;
	// Id 0 marks a free entry; a foreign accelerator would be written through.
	int notAnAccelerator = 0;
	EXPECT_EQ(mirtuCreateTask(0, _accs[0], 0, MIRTU_COMPUTE_ENABLE, &handle), MIRTU_EINVAL);
	EXPECT_EQ(mirtuCreateTask(1, _accs[0], 0, MIRTU_COMPUTE_ENABLE, nullptr), MIRTU_EINVAL);
	EXPECT_EQ(mirtuCreateTask(1, &notAnAccelerator, 0, MIRTU_COMPUTE_ENABLE, &handle), MIRTU_EINVAL);
	// A task without an accelerator can be built, not submitted.
	ASSERT_EQ(mirtuCreateTask(1, nullptr, 0, MIRTU_COMPUTE_ENABLE, &handle), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuSubmitTask(handle), MIRTU_EINVAL);
	// Deleting sets the caller's handle to null. The copy keeps the old address, so the calls
	// through it must be refused because of the state of the entry and not because the pointer is
	// null.
	mirtu_task_handle copy = handle;
	EXPECT_EQ(mirtuDeleteTask(&handle), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuDeleteTask(&copy), MIRTU_EINVAL) << "a deleted task deleted again";
	EXPECT_EQ(mirtuAddArg(0, 0, 0, copy), MIRTU_EINVAL);
	EXPECT_EQ(mirtuSubmitTask(&notAnAccelerator), MIRTU_EINVAL);
	EXPECT_EQ(mirtuDeleteTask(nullptr), MIRTU_EINVAL);
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
}

// ---- Arguments ----

struct ArgsCase {
	const char *_label;
	//! Single arguments added first, then one mirtuAddArgs of this many.
	unsigned _single, _many;
	// The status of the last add call alone. In the case of 31 single arguments the first 30 calls
	// succeed and the 31st gives MIRTU_ENOSYS; the test overwrites the earlier results.
	mirtu_stat _lastStatus;
	// How many arguments the submitted command carries, whatever the last call returned.
	unsigned _count;
	//! 512-byte buffers allocated.
	unsigned _extensions;
};

// An entry holds 14 arguments in place and 30 with its one extension. The refusals differ: 31
// single arguments keep the first 30, while one call that would pass 30 adds none of its
// arguments. With 10 present, 21 more would make 31, so the count stays 10 and no buffer is
// allocated.
const ArgsCase argsCases[] = {
	{"FourteenFitInPlace", 14, 0, MIRTU_SUCCESS, 14, 0},
	{"FifteenthExtends", 15, 0, MIRTU_SUCCESS, 15, 1},
	{"ThirtiethIsTheLast", 30, 0, MIRTU_SUCCESS, 30, 1},
	{"ThirtyFirstIsRefused", 31, 0, MIRTU_ENOSYS, 30, 1},
	{"TwentyAtOnceExtendOnce", 0, 20, MIRTU_SUCCESS, 20, 1},
	{"FourteenAtOnceFitInPlace", 0, 14, MIRTU_SUCCESS, 14, 0},
	{"FifteenAfterFourteen", 14, 1, MIRTU_SUCCESS, 15, 1},
	{"SixteenAfterFourteen", 14, 16, MIRTU_SUCCESS, 30, 1},
	{"ManyPastThirtyChangeNothing", 10, 21, MIRTU_ENOSYS, 10, 0},
	{"ThirtyOneAtOnce", 0, 31, MIRTU_ENOSYS, 0, 0},
};

class MirtuArgsTest : public MirtuTest, public ::testing::WithParamInterface<ArgsCase> {};

TEST_P(MirtuArgsTest, ArgumentsReachTheCommandAsAdded)
{
	const ArgsCase &c = GetParam();
	init();
	model().recordCommands(true);
	// Taken after init(), so the library's own start-up allocations are in the baseline and the
	// difference below is the extension alone.
	const size_t allocations = Board::get().liveAllocations();
	mirtu_task_handle handle = task(9, 0);
	mirtu_stat status = MIRTU_SUCCESS;
	for (unsigned i = 0; i < c._single; ++i)
		status = mirtuAddArg(100 + i, 0x10, 1000 + i, handle);
	std::vector<mirtu_arg_val> values;
	for (unsigned i = 0; i < c._many; ++i)
		values.push_back(2000 + i);
	// The cases without a bulk add skip the call, which keeps the status of the last single add
	// for the check.
	if (c._many > 0)
		status = mirtuAddArgs(values.size(), 0x20, values.data(), handle);
	EXPECT_EQ(status, c._lastStatus);
	EXPECT_EQ(Board::get().liveAllocations(), allocations + c._extensions);

	// Submitted in the refused cases too: a refusal must leave a task that still runs with the
	// arguments it had.
	ASSERT_EQ(mirtuSubmitTask(handle), MIRTU_SUCCESS);
	model().runUntilIdle();
	const auto commands = model().commands(0);
	ASSERT_EQ(commands.size(), 1u);
	const std::vector<uint64_t> &words = commands[0];
	// An execute command is 3 words followed by 2 for each argument, flags with id and then the
	// value: 15 arguments make 33 words, 30 make 63.
	ASSERT_EQ(words.size(), 3 + 2 * c._count);
	EXPECT_EQ((words[0] >> 8) & 0xFF, c._count);
	// A refused single argument never reached the command: with 31 tried and 30 kept this gives
	// 30, and the loop expects no argument from the bulk call.
	const unsigned singles = std::min(c._single, c._count);
	for (unsigned i = 0; i < c._count; ++i) {
		const bool single = i < singles;
		EXPECT_EQ(words[3 + 2 * i] & 0xFF, single ? 0x10u : 0x20u) << i;
		// Single arguments keep the id their caller gave, 100 + i. mirtuAddArgs numbers its own
		// from the current count: after 14 single ones, its first argument has id 14 and value
		// 2000.
		EXPECT_EQ(words[3 + 2 * i] >> 32, single ? 100 + i : i) << "argument ids go on from the count";
		EXPECT_EQ(words[4 + 2 * i], single ? 1000 + i : 2000 + (i - singles)) << i;
	}
	EXPECT_EQ(collect(0), 9u);
	EXPECT_EQ(mirtuDeleteTask(&handle), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
}

// gtest builds each test's name from the label, so labels must be unique and hold only letters,
// digits and underscores. The same goes for the other tables here.
INSTANTIATE_TEST_SUITE_P(Arguments, MirtuArgsTest, ::testing::ValuesIn(argsCases),
	[](const ::testing::TestParamInfo<ArgsCase> &info) { return std::string(info.param._label); });

TEST_F(MirtuTest, AReusedExtendedEntryIsNotExtendedAgain)
{
	init();
	mirtu_task_handle first = task(1, 0, 15);
	// Counted while the entry already has its extension from the 15 arguments, so an equal count
	// later means that the buffer was kept through the delete and used again.
	const size_t allocations = Board::get().liveAllocations();
	const mirtu_task_handle entry = first;
	ASSERT_EQ(mirtuDeleteTask(&first), MIRTU_SUCCESS);
	mirtu_task_handle second = task(2, 0, 0);
	ASSERT_EQ(second, entry) << "the pool hands out its first free entry";
	// Sixteen arguments pass the 14 that fit in place, so the last two need the extension that the
	// first task left behind.
	for (unsigned i = 0; i < 16; ++i)
		ASSERT_EQ(mirtuAddArg(i, 0, i, second), MIRTU_SUCCESS);
	EXPECT_EQ(Board::get().liveAllocations(), allocations);
	// A periodic task in it gets its arguments one word further in.
	ASSERT_EQ(mirtuDeleteTask(&second), MIRTU_SUCCESS);
	mirtu_task_handle periodic = nullptr;
	ASSERT_EQ(mirtuCreatePeriodicTask(3, _accs[0], 0, MIRTU_COMPUTE_ENABLE, 1, 0, &periodic), MIRTU_SUCCESS);
	ASSERT_EQ(periodic, entry);
	for (unsigned i = 0; i < 15; ++i)
		ASSERT_EQ(mirtuAddArg(i, 0, 50 + i, periodic), MIRTU_SUCCESS);
	model().recordCommands(true);
	ASSERT_EQ(mirtuSubmitTask(periodic), MIRTU_SUCCESS);
	EXPECT_EQ(collect(0), 3u);
	const auto commands = model().commands(0);
	ASSERT_EQ(commands.size(), 1u);
	// A periodic command has 4 words before its arguments, so 15 arguments make 34 words. The last
	// one, index 14, has its value in word 4 + 28 + 1 = 33.
	ASSERT_EQ(commands[0].size(), 4u + 30);
	// This argument lies in the extension. Its value shows that the extension, first used by an
	// execute task, now follows the periodic layout.
	EXPECT_EQ(commands[0][4 + 2 * 14 + 1], 50u + 14);
	EXPECT_EQ(mirtuDeleteTask(&periodic), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
}

TEST_F(MirtuTest, AfterInitialisationOnlyTheExtensionAllocates)
{
	init();
	// Any allocation from here on fails, and leaves the fault spent.
	Board::get().plan(Fault{Operation::Allocate, "", 1, ENOMEM});
	for (unsigned round = 0; round < 3; ++round) {
		mirtu_task_handle handle = nullptr;
		ASSERT_EQ(mirtuCreateTask(round + 1, _accs[1], 0, MIRTU_COMPUTE_ENABLE, &handle), MIRTU_SUCCESS);
		const mirtu_arg_val values[3] = {1, 2, 3};
		ASSERT_EQ(mirtuAddArgs(3, 0, values, handle), MIRTU_SUCCESS);
		ASSERT_EQ(mirtuSubmitTask(handle), MIRTU_SUCCESS);
		mirtu_task_handle done = nullptr;
		EXPECT_EQ(collect(1, &done), round + 1);
		EXPECT_EQ(done, handle);
		ASSERT_EQ(mirtuDeleteTask(&handle), MIRTU_SUCCESS);
	}
	// The planned fault strikes the first allocation after it was set. That it is still pending
	// after three full rounds shows that none of the calls allocated.
	EXPECT_EQ(Board::get().pendingFaults(), 1u) << "create, arguments, submit, collect or delete allocated";
	// Fourteen arguments fill the entry without allocating; the fault is still waiting for the
	// fifteenth.
	mirtu_task_handle handle = task(7, 0, 14);
	EXPECT_EQ(mirtuAddArg(14, 0, 0, handle), MIRTU_ENOMEM);
	// The failed extension used up the fault, so the same call can succeed when it is repeated.
	EXPECT_EQ(Board::get().pendingFaults(), 0u);
	EXPECT_EQ(mirtuAddArg(14, 0, 0, handle), MIRTU_SUCCESS) << "the entry was left as it was";
	EXPECT_EQ(mirtuDeleteTask(&handle), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
}

// ---- Commands on the rings ----

TEST_F(MirtuTest, ExecuteAndPeriodicCommandsWordForWord)
{
	init();
	model().recordCommands(true);
	mirtu_task_handle exec = nullptr, periodic = nullptr;
	// The third parameter is wider than its place in the command: word 2 holds its low 32 bits, so
	// 0x123456789 is expected as 0x23456789.
	ASSERT_EQ(mirtuCreateTask(7, _accs[1], 0x123456789, MIRTU_COMPUTE_ENABLE, &exec), MIRTU_SUCCESS);
	ASSERT_EQ(mirtuAddArg(0, 0x3, 0xAAAA, exec), MIRTU_SUCCESS);
	ASSERT_EQ(mirtuAddArg(1, 0x1, 0xFFFFFFFFBBBB, exec), MIRTU_SUCCESS);
	// Three runs, 10 cycles apart. They share word 3, the count in the low half and the period in
	// the high half. MIRTU_COMPUTE_DISABLE leaves bit 32 of the header clear, where the execute
	// command has it set.
	ASSERT_EQ(mirtuCreatePeriodicTask(8, _accs[1], 0xFEDCBA9876543210, MIRTU_COMPUTE_DISABLE, 3, 10, &periodic),
		MIRTU_SUCCESS);
	ASSERT_EQ(mirtuAddArg(4, 0x2, 0x77, periodic), MIRTU_SUCCESS);
	ASSERT_EQ(mirtuSubmitTask(exec), MIRTU_SUCCESS);
	ASSERT_EQ(mirtuSubmitTask(periodic), MIRTU_SUCCESS);

	// Before the hardware looks: both commands in the subqueue, valid.
	const uint64_t *ring = cmdIn(1, 64);
	// Header from the low end: command code, number of arguments from bit 8, compute flag at bit
	// 32, valid code in the top byte. Word 1 is the address of the task's pool entry. Each
	// argument is a word with its flags below and its id in the upper half, then a word with the
	// value.
	const uint64_t execWords[] = {
		0x01 | (2 << 8) | (uint64_t(1) << 32) | Valid,
		reinterpret_cast<uintptr_t>(exec),
		0x23456789,
		0x3,
		0xAAAA,
		0x1 | (uint64_t(1) << 32),
		0xFFFFFFFFBBBB,
	};
	const uint64_t periodicWords[] = {
		0x05 | (1 << 8) | Valid,
		reinterpret_cast<uintptr_t>(periodic),
		0x76543210,
		3 | (uint64_t(10) << 32),
		0x2 | (uint64_t(4) << 32),
		0x77,
	};
	// Compared before the first step, because the model clears the commands as it consumes them.
	// The execute command takes slots 0 to 6 (3 + 2 x 2 words) and the periodic one follows
	// without a gap in slots 7 to 12 (4 + 2 words).
	EXPECT_EQ(std::vector<uint64_t>(ring, ring + 7), std::vector<uint64_t>(std::begin(execWords), std::end(execWords)));
	EXPECT_EQ(std::vector<uint64_t>(ring + 7, ring + 13),
		std::vector<uint64_t>(std::begin(periodicWords), std::end(periodicWords)));

	// The execute command ends at once; the periodic one runs at 0, 10, 20.
	model().step();
	EXPECT_EQ(ring[0], execWords[0] & ~Valid) << "the hardware clears only the valid byte";
	EXPECT_EQ(ring[1], 0u) << "and zeroes the body";
	EXPECT_EQ(model().kernelRuns(1), 1u) << "one command a pass";
	model().runUntilIdle();
	EXPECT_EQ(model().kernelRuns(1), 2u);
	// One cycle short of the period: the second periodic run must not start yet, so the total
	// stays at 2, one execute run and one periodic run.
	model().advance(9);
	model().runUntilIdle();
	EXPECT_EQ(model().kernelRuns(1), 2u);
	model().advance(1);
	model().runUntilIdle();
	EXPECT_EQ(model().kernelRuns(1), 3u);
	mirtu_task_handle handle = nullptr;
	mirtu_task_id id = 0;
	EXPECT_EQ(mirtuTryGetFinishedTaskAccel(_accs[1], &handle, &id), MIRTU_SUCCESS);
	EXPECT_EQ(id, 7u);
	EXPECT_EQ(mirtuTryGetFinishedTaskAccel(_accs[1], &handle, &id), MIRTU_PENDING) << "the periodic task ran twice";
	// The third and last periodic run falls due, and just one report comes for all three. The
	// total becomes 4: one execute run and three periodic ones.
	model().advance(10);
	EXPECT_EQ(collect(1, &handle), 8u);
	EXPECT_EQ(handle, periodic);
	EXPECT_EQ(model().kernelRuns(1), 4u);

	const auto commands = model().commands(1);
	ASSERT_EQ(commands.size(), 2u);
	// The model's own record, kept as it read the commands, must equal what stood in the ring
	// before it cleared the words.
	EXPECT_EQ(commands[0], std::vector<uint64_t>(std::begin(execWords), std::end(execWords)));
	EXPECT_EQ(commands[1], std::vector<uint64_t>(std::begin(periodicWords), std::end(periodicWords)));
	EXPECT_EQ(mirtuDeleteTask(&exec), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuDeleteTask(&periodic), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
}

TEST_F(MirtuTest, ACommandThatWrapsIsStoredAroundTheEndAndReclaimedAsOneUnit)
{
	constexpr uint32_t Length = 16;
	init(smallBoard(Length));
	model().recordCommands(true);
	// Three commands of 5 words take slots 0 to 14.
	std::vector<mirtu_task_handle> handles;
	for (unsigned i = 0; i < 3; ++i) {
		handles.push_back(task(i + 1, 0, 1));
		ASSERT_EQ(mirtuSubmitTask(handles.back()), MIRTU_SUCCESS);
	}
	// The first collect() runs all three commands. The other two take reports that are already
	// there.
	for (unsigned i = 0; i < 3; ++i)
		EXPECT_EQ(collect(0), i + 1);
	// The fourth reclaims the first and starts at slot 15.
	handles.push_back(task(4, 0, 1));
	ASSERT_EQ(mirtuSubmitTask(handles.back()), MIRTU_SUCCESS);
	const uint64_t *ring = cmdIn(0, Length);
	EXPECT_EQ(ring[15], 0x01 | (1 << 8) | (uint64_t(1) << 32) | Valid);
	EXPECT_EQ(ring[0], reinterpret_cast<uintptr_t>(handles[3]));
	// Four of the five words lie past the wrap: header in slot 15, entry address in 0, then slots
	// 1, 2 and 3, the last being the argument's value.
	EXPECT_EQ(ring[3], 1000u);
	EXPECT_EQ(collect(0), 4u);
	EXPECT_EQ(model().commands(0).back().size(), 5u);
	// The next ones reclaim the wrapped command whole: 15 + 5 slots.
	for (unsigned i = 4; i < 12; ++i) {
		// Eight more commands of 5 words are 40 words over 16 slots, so the write position goes
		// round more than twice and commands start at varying slots. Each is run before the next
		// is submitted, so its space can be reclaimed.
		handles.push_back(task(i + 1, 0, 1));
		ASSERT_EQ(mirtuSubmitTask(handles.back()), MIRTU_SUCCESS);
		EXPECT_EQ(collect(0), i + 1);
	}
	// A wrapped command whose parts were mixed up would show here: the length and the last word
	// are checked for all twelve, as the model read them.
	for (const auto &words : model().commands(0)) {
		EXPECT_EQ(words.size(), 5u);
		EXPECT_EQ(words[4], 1000u);
	}
	for (mirtu_task_handle &handle : handles)
		EXPECT_EQ(mirtuDeleteTask(&handle), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
}

TEST_F(MirtuTest, AFullSubqueueHoldsItsSubmitterWhoLetsOthersTakeTheLock)
{
	constexpr uint32_t Length = 16;
	init(smallBoard(Length));
	std::vector<mirtu_task_handle> handles;
	for (unsigned i = 0; i < 3; ++i) {
		// The model is not stepped, so nothing is consumed: 15 of the 16 slots stay taken and the
		// fourth command, 5 words long, has to wait.
		handles.push_back(task(i + 1, 0, 1));
		ASSERT_EQ(mirtuSubmitTask(handles.back()), MIRTU_SUCCESS);
	}
	// Added before the thread starts, because the thread reads handles.back(). The vector must
	// then stay as it is until the join.
	handles.push_back(task(4, 0, 1));
	std::atomic<bool> submitted{false};
	std::thread submitter([&] {
		EXPECT_EQ(mirtuSubmitTask(handles.back()), MIRTU_SUCCESS);
		submitted.store(true);
	});
	// A starting value for the count of lock turns. The differences below are unsigned, so they
	// stay right even if the counter wraps.
	const uint32_t turns = mirtu::commandInLockTurns(_accs[0]);
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	// A submitter that kept the lock while waiting would stop the count from rising; the deadline
	// turns that into a failed expectation instead of an endless loop.
	while (mirtu::commandInLockTurns(_accs[0]) - turns < 100 && std::chrono::steady_clock::now() < deadline)
		std::this_thread::yield();
	EXPECT_GE(mirtu::commandInLockTurns(_accs[0]) - turns, 100u) << "the waiting submitter keeps the lock";
	// Holds at this point because no step has freed a slot yet.
	EXPECT_FALSE(submitted.load()) << "a command was stored without room";
	// Meanwhile another accelerator's submitters are not held.
	mirtu_task_handle other = task(9, 1, 0);
	EXPECT_EQ(mirtuSubmitTask(other), MIRTU_SUCCESS);
	// One pass consumes one command. Its 5 words are enough room for the waiting submitter, so the
	// join on the next line can return.
	model().step();
	submitter.join();
	EXPECT_TRUE(submitted.load());
	model().runUntilIdle();
	for (unsigned i = 0; i < 4; ++i)
		EXPECT_EQ(collect(0), i + 1);
	EXPECT_EQ(collect(1), 9u);
	// Held back until after the join: growing the vector earlier would race with the submitter's
	// handles.back().
	handles.push_back(other);
	for (mirtu_task_handle &handle : handles)
		EXPECT_EQ(mirtuDeleteTask(&handle), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
}

// A subqueue of _queue words and one task with _args arguments. An execute command needs 3 + 2 x
// _args words and a periodic one 4 + 2 x _args, so a single argument needs 5 and is refused by a
// subqueue of 4.
struct LengthCase {
	const char *_label;
	uint32_t _queue;
	bool _periodic;
	unsigned _args;
	mirtu_stat _status;
};

// The longest command is a periodic one with 30 arguments: 64 words.
const LengthCase lengthCases[] = {
	{"LongestFitsSixtyFour", 64, true, 30, MIRTU_SUCCESS},
	{"LongestRefusedBySixtyThree", 63, true, 30, MIRTU_ERROR},
	{"ExecuteOfThirtyFitsSixtyThree", 63, false, 30, MIRTU_SUCCESS},
	{"EmptyExecuteFitsThree", 3, false, 0, MIRTU_SUCCESS},
	{"OneArgumentRefusedByFour", 4, false, 1, MIRTU_ERROR},
};

class MirtuLengthTest : public MirtuTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(MirtuLengthTest, ACommandLongerThanItsSubqueueIsRefused)
{
	const LengthCase &c = GetParam();
	init(smallBoard(c._queue));
	mirtu_task_handle handle = nullptr;
	// A periodic task differs by its one extra word: with 30 arguments it needs 64 where the
	// execute task needs 63, which is why a subqueue of 63 takes one and refuses the other.
	if (c._periodic)
		ASSERT_EQ(mirtuCreatePeriodicTask(1, _accs[0], 0, MIRTU_COMPUTE_ENABLE, 1, 0, &handle), MIRTU_SUCCESS);
	else
		ASSERT_EQ(mirtuCreateTask(1, _accs[0], 0, MIRTU_COMPUTE_ENABLE, &handle), MIRTU_SUCCESS);
	for (unsigned i = 0; i < c._args; ++i)
		ASSERT_EQ(mirtuAddArg(i, 0, i, handle), MIRTU_SUCCESS);
	{
		StderrWrites writes;
		// Twice: a refusal leaves the subqueue as it was.
		for (int round = 0; round < 2; ++round) {
			// In the cases that fit, the second round also needs the space of the first. Where the
			// command fills its subqueue, 64 words of 64 or 3 of 3, the first must be reclaimed
			// whole before the second can be stored.
			EXPECT_EQ(mirtuSubmitTask(handle), c._status);
			if (c._status == MIRTU_SUCCESS) {
				EXPECT_EQ(collect(0), 1u);
			}
		}
		// The message must appear exactly when the submit fails, so a stray message on a success
		// is a failure as well.
		const bool refused = writes.text().find("cannot fit the command-in subqueue") != std::string::npos;
		EXPECT_EQ(refused, c._status != MIRTU_SUCCESS) << writes.text();
	}
	EXPECT_EQ(mirtuDeleteTask(&handle), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Lengths, MirtuLengthTest, ::testing::ValuesIn(lengthCases),
	[](const ::testing::TestParamInfo<LengthCase> &info) { return std::string(info.param._label); });

TEST_F(MirtuTest, AConsumedHeaderOfLengthZeroIsAnErrorNotASpin)
{
	constexpr uint32_t Length = 16;
	init(smallBoard(Length));
	std::vector<mirtu_task_handle> handles;
	// All three commands are consumed but their 15 slots are not reclaimed yet. That happens when
	// a later submit needs room, and it relies on the length that can still be read from each
	// consumed header.
	for (unsigned i = 0; i < 3; ++i) {
		handles.push_back(task(i + 1, 0, 1));
		ASSERT_EQ(mirtuSubmitTask(handles.back()), MIRTU_SUCCESS);
		EXPECT_EQ(collect(0), i + 1);
	}
	// Hardware that clears the whole header, code included.
	cmdIn(0, Length)[0] = 0;
	handles.push_back(task(4, 0, 1));
	{
		StderrWrites writes;
		// The fourth command needs 5 words and finds 1 free, so the submitter turns to the command
		// in slot 0. Its header now gives a length of 0, which would free nothing however often it
		// was tried; the submit has to end with an error.
		EXPECT_EQ(mirtuSubmitTask(handles.back()), MIRTU_ERROR);
		EXPECT_NE(writes.text().find("holds a consumed command of 0 words"), std::string::npos) << writes.text();
	}
	// The lock was let go: another accelerator's queue, and this one's
	// next submitter, are not held.
	EXPECT_EQ(mirtuSubmitTask(handles.back()), MIRTU_ERROR);
	for (mirtu_task_handle &handle : handles)
		EXPECT_EQ(mirtuDeleteTask(&handle), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
}

// ---- Collecting ----

TEST_F(MirtuTest, AFinishedTaskComesBackWithItsCreationId)
{
	init();
	mirtu_task_handle handle = nullptr, done = nullptr;
	mirtu_task_id id = 0;
	EXPECT_EQ(mirtuTryGetFinishedTask(&done, &id), MIRTU_PENDING);
	EXPECT_EQ(mirtuTryGetFinishedTaskDev(0, &done, &id), MIRTU_PENDING);
	// The id is wider than 32 bits and must come back whole. The command itself carries the
	// address of the pool entry, so the id is looked up there and does not travel through the
	// rings.
	ASSERT_EQ(mirtuCreateTask(0xDEADBEEF12, _accs[1], 3, MIRTU_COMPUTE_ENABLE, &handle), MIRTU_SUCCESS);
	ASSERT_EQ(mirtuSubmitTask(handle), MIRTU_SUCCESS);
	model().runUntilIdle();
	// The task ran on accelerator 1. Asking for accelerator 0 alone must not return it, while the
	// query over the device below does.
	EXPECT_EQ(mirtuTryGetFinishedTaskAccel(_accs[0], &done, &id), MIRTU_PENDING);
	ASSERT_EQ(mirtuTryGetFinishedTaskDev(0, &done, &id), MIRTU_SUCCESS);
	EXPECT_EQ(id, 0xDEADBEEF12u);
	EXPECT_EQ(done, handle);
	EXPECT_EQ(mirtuTryGetFinishedTask(&done, &id), MIRTU_PENDING);
	// The entry's own command is no longer valid: it can be sent again.
	ASSERT_EQ(mirtuSubmitTask(handle), MIRTU_SUCCESS);
	model().runUntilIdle();
	ASSERT_EQ(mirtuTryGetFinishedTask(&done, &id), MIRTU_SUCCESS);
	EXPECT_EQ(id, 0xDEADBEEF12u);

	// There is one device, number 0, so both 1 and -1 are out of range.
	EXPECT_EQ(mirtuTryGetFinishedTaskDev(1, &done, &id), MIRTU_EINVAL);
	EXPECT_EQ(mirtuTryGetFinishedTaskDev(-1, &done, &id), MIRTU_EINVAL);
	EXPECT_EQ(mirtuTryGetFinishedTaskDev(0, nullptr, &id), MIRTU_EINVAL);
	EXPECT_EQ(mirtuTryGetFinishedTask(&done, nullptr), MIRTU_EINVAL);
	EXPECT_EQ(mirtuTryGetFinishedTaskAccel(nullptr, &done, &id), MIRTU_EINVAL);
	EXPECT_EQ(mirtuDeleteTask(&handle), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
}

TEST_F(MirtuTest, AnAcceleratorThatNeverFinishesHoldsOnlyItself)
{
	init();
	// Accelerator 2 has the kernel that never finishes. The model still becomes idle with it
	// stuck, so collect(0) returns and gives the task of accelerator 0.
	mirtu_task_handle stuck = task(1, 2, 0), other = task(2, 0, 0);
	ASSERT_EQ(mirtuSubmitTask(stuck), MIRTU_SUCCESS);
	ASSERT_EQ(mirtuSubmitTask(other), MIRTU_SUCCESS);
	EXPECT_EQ(collect(0), 2u);
	mirtu_task_handle done = nullptr;
	mirtu_task_id id = 0;
	EXPECT_EQ(mirtuTryGetFinishedTaskAccel(_accs[2], &done, &id), MIRTU_PENDING);
	EXPECT_TRUE(model().stopped(2));
	// Deleting does not need a completion: the entry of the stuck task goes back to the pool
	// although no report ever came for it.
	EXPECT_EQ(mirtuDeleteTask(&stuck), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuDeleteTask(&other), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
}

struct ReportCase {
	const char *_label;
	//! The reported taskID from the pool's first entry (one of them: the
	//! entry of the test's live task).
	int64_t _offset;
	// False takes _offset as the reported value itself. True makes it relative to the pool, with
	// two special meanings: 0 stands for the freed entry and -1 for the first address behind the
	// pool.
	bool _fromPool;
};

class MirtuReportTest : public MirtuTest, public ::testing::WithParamInterface<ReportCase> {};

const ReportCase reportCases[] = {
	{"Zero", 0, false},
	{"FarAway", 0x1234, false},
	{"InsideAnEntry", 1, true},
	{"FreeEntry", 0, true},
	{"PastThePool", -1, true},
};

TEST_P(MirtuReportTest, ATaskIdThatIsNoLiveEntryIsRefused)
{
	const ReportCase &c = GetParam();
	init();
	// Created one after the other in an empty pool, the two tasks get its first two entries,
	// `live` the first. The test derives the pool's layout from this, so the order matters.
	mirtu_task_handle live = task(5, 0, 0), freed = task(6, 0, 0);
	const uintptr_t liveAddress = reinterpret_cast<uintptr_t>(live);
	const uintptr_t freeAddress = reinterpret_cast<uintptr_t>(freed);
	ASSERT_EQ(mirtuDeleteTask(&freed), MIRTU_SUCCESS);
	// The distance between neighbouring entries, that is the size of one. PastThePool reports
	// liveAddress + PoolEntries x this distance, where the next entry would start if there were
	// one.
	const size_t entry = freeAddress - liveAddress;
	uint64_t reported = static_cast<uint64_t>(c._offset);
	if (c._fromPool) {
		if (c._offset == 0)
			reported = freeAddress;
		else if (c._offset < 0)
			reported = liveAddress + mirtu::PoolEntries * entry;
		else
			reported = liveAddress + static_cast<uint64_t>(c._offset);
	}
	// The hardware reports it.
	uint64_t *ring = cmdOut(0, 64);
	// The task id is written before the valid byte, and the byte is stored with release order: a
	// reader that sees the entry as valid must also see its id.
	ring[1] = reported;
	__atomic_store_n(reinterpret_cast<uint8_t *>(&ring[0]) + HWQ_VALID_BYTE, uint8_t(HWQ_VALID_COMPLETE),
		__ATOMIC_RELEASE);
	{
		StderrWrites writes;
		mirtu_task_handle done = nullptr;
		mirtu_task_id id = 0;
		EXPECT_EQ(mirtuTryGetFinishedTaskAccel(_accs[0], &done, &id), MIRTU_ERROR);
		EXPECT_NE(writes.text().find("which is no task of the library"), std::string::npos) << writes.text();
	}
	// The report was consumed; the queue goes on.  The model's own index
	// is one entry behind the library's now: it reports into slot 0 again,
	// which the library reaches after wrapping, so make the queue agree.
	model().step();
	// The live task is real, so the error must not have harmed its entry or the collecting of
	// later reports.
	ASSERT_EQ(mirtuSubmitTask(live), MIRTU_SUCCESS);
	model().runUntilIdle();
	// A command-out entry is 2 words. The library now waits at slot 2, the model has just reported
	// into slots 0 and 1, so the report is moved one entry on and its old place emptied.
	ring[2] = ring[0];
	ring[3] = ring[1];
	ring[0] = ring[1] = 0;
	mirtu_task_handle done = nullptr;
	mirtu_task_id id = 0;
	EXPECT_EQ(mirtuTryGetFinishedTaskAccel(_accs[0], &done, &id), MIRTU_SUCCESS);
	EXPECT_EQ(id, 5u);
	EXPECT_EQ(mirtuDeleteTask(&live), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Reports, MirtuReportTest, ::testing::ValuesIn(reportCases),
	[](const ::testing::TestParamInfo<ReportCase> &info) { return std::string(info.param._label); });

// ---- Queries ----

TEST_F(MirtuTest, QueriesOfThePlatformTheDeviceAndItsAccelerators)
{
	const char *name = nullptr;
	EXPECT_EQ(mirtuGetPlatform(&name), MIRTU_SUCCESS);
	EXPECT_STREQ(name, "zynq");
	EXPECT_EQ(mirtuGetBackend(&name), MIRTU_SUCCESS);
	EXPECT_STREQ(name, "hwruntime");
	EXPECT_EQ(mirtuGetPlatform(nullptr), MIRTU_EINVAL);
	EXPECT_EQ(mirtuGetBackend(nullptr), MIRTU_EINVAL);
	// Starts at -1 so that the 0 expected below must have been written by the call.
	int devices = -1;
	EXPECT_EQ(mirtuGetNumDevices(&devices), MIRTU_SUCCESS);
	EXPECT_EQ(devices, 0) << "no device before initialisation";
	init();
	EXPECT_EQ(mirtuGetNumDevices(&devices), MIRTU_SUCCESS);
	EXPECT_EQ(devices, 1);
	EXPECT_EQ(mirtuGetNumDevices(nullptr), MIRTU_EINVAL);

	size_t count = 0;
	EXPECT_EQ(mirtuGetNumAccs(0, &count), MIRTU_SUCCESS);
	EXPECT_EQ(count, 3u);
	EXPECT_EQ(mirtuGetNumAccs(1, &count), MIRTU_EINVAL);
	EXPECT_EQ(mirtuGetNumAccs(0, nullptr), MIRTU_EINVAL);
	// Room for two of the three accelerators: the call fills what fits and returns 2 as the count,
	// not the total.
	mirtu_acc_handle two[2] = {};
	EXPECT_EQ(mirtuGetAccs(0, 2, two, &count), MIRTU_SUCCESS);
	EXPECT_EQ(count, 2u);
	EXPECT_EQ(two[1], _accs[1]);
	EXPECT_EQ(mirtuGetAccs(1, 2, two, &count), MIRTU_EINVAL) << "a device that is not there";
	EXPECT_EQ(mirtuGetAccs(-1, 2, two, &count), MIRTU_EINVAL);
	EXPECT_EQ(mirtuGetAccs(0, 2, nullptr, &count), MIRTU_EINVAL);

	// Accelerator ids run on across the types in the order of the block: two of addOne get 0 and
	// 1, and the next type's gets 2.
	struct Expected {
		mirtu_acc_id _id;
		uint64_t _type;
		uint32_t _freq;
		const char *_description;
	} expected[] = {{0, AddOneType, 200000, "addOne"}, {1, AddOneType, 200000, "addOne"},
		{2, NeverType, 100000, "never"}};
	for (size_t i = 0; i < 3; ++i) {
		mirtu_acc_info info{};
		ASSERT_EQ(mirtuGetAccInfo(_accs[i], &info), MIRTU_SUCCESS);
		EXPECT_EQ(info.id, expected[i]._id);
		EXPECT_EQ(info.type, expected[i]._type);
		EXPECT_EQ(info.freq, expected[i]._freq);
		EXPECT_STREQ(info.description, expected[i]._description);
	}
	mirtu_acc_info info{};
	EXPECT_EQ(mirtuGetAccInfo(_accs[0], nullptr), MIRTU_EINVAL);
	EXPECT_EQ(mirtuGetAccInfo(&info, &info), MIRTU_EINVAL);
	uint64_t time = 0;
	EXPECT_EQ(mirtuGetAccCurrentTime(_accs[0], nullptr), MIRTU_EINVAL);
	// The counter is opened by mirtuInitHWIns, not by mirtuInit; after a successful set-up of the
	// instrumentation the same query works.
	EXPECT_EQ(mirtuGetAccCurrentTime(_accs[0], &time), MIRTU_ERROR) << "the counter device is not open";
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
}

// ---- Initialisation ----

TEST_F(MirtuTest, TwoInitsNeedTwoFinis)
{
	attach(smallBoard());
	// Taken after the board is attached and before the first init, so the differences are the
	// library's own mappings.
	const size_t mappings = Board::get().liveMappings();
	ASSERT_EQ(mirtuInit(), MIRTU_SUCCESS);
	const size_t mapped = Board::get().liveMappings();
	EXPECT_EQ(mapped, mappings + 3) << "the two command queues and the reset register";
	// The second init raises the count and maps nothing; the first fini then lowers it and must
	// leave the mappings in place for the remaining user.
	ASSERT_EQ(mirtuInit(), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
	EXPECT_EQ(Board::get().liveMappings(), mapped);
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
	EXPECT_EQ(Board::get().liveMappings(), mappings);
	{
		StderrWrites writes;
		EXPECT_EQ(mirtuFini(), MIRTU_ERROR);
		EXPECT_EQ(writes.text(), "[Mirtu ERROR]: mirtuFini called without a matching mirtuInit\n");
	}
	// The count stayed at 0: one init and one fini again.
	ASSERT_EQ(mirtuInit(), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
	EXPECT_EQ(Board::get().liveMappings(), mappings);
	// The model saw a reset for each first init, even stepped only now.
	model().step();
	// Both first inits came before this one step, and the model takes them together as 1 reset.
	EXPECT_EQ(model().resets(), 1u);
}

// One way for mirtuInit to fail. _message is the text without its prefix and newline, which the
// test adds before it compares the whole output.
struct InitFailure {
	const char *_label;
	std::vector<Fault> _faults;
	mirtu_stat _status;
	const char *_message;
	//! A board with the spawn queues.
	bool _spawn = false;
};

const char *const SkarnMem = VARDA_FPGA_SKARN_MEM_FILE;

// The number in a fault says which matching operation fails. The allocations of mirtuInit are
// counted in order: 1 bitinfo, 2 accelerators, 3 types, 4 tasks, 5 command block. A new allocation
// among them shifts the numbers after it. In the three Skarn rows the same open fails and the
// errno alone selects the message.
const InitFailure initFailures[] = {
	{"BitinfoMemory", {{Operation::Allocate, "", 1, ENOMEM}}, MIRTU_ERROR, "Unable to allocate memory for the bitinfo"},
	{"BitinfoOpen", {{Operation::Open, VARDA_FPGA_BITINFO_FILE, 1, ENOENT}}, MIRTU_EFILE,
		"Unable to open bitinfo file /dev/varda_fpga/bitinfo"},
	{"DriverVersion", {{Operation::Ioctl, VARDA_FPGA_BITINFO_FILE, 1, ENOTTY}}, MIRTU_EFILE,
		"Unable to determine the driver supported version of the bitinfo"},
	{"BitinfoRead", {{Operation::Read, VARDA_FPGA_BITINFO_FILE, 1, EIO}}, MIRTU_EFILE, "Unable to read bitinfo"},
	{"SkarnMissing", {{Operation::Open, SkarnMem, 1, ENOENT}}, MIRTU_ERROR,
		"skarnInitMem failed. Check if skarn device exist in the system"},
	{"SkarnPermission", {{Operation::Open, SkarnMem, 1, EACCES}}, MIRTU_ERROR,
		"skarnInitMem failed. Current user cannot access skarn device"},
	{"SkarnOther", {{Operation::Open, SkarnMem, 1, EBUSY}}, MIRTU_ERROR, "skarnInitMem failed"},
	{"AcceleratorsMemory", {{Operation::Allocate, "", 2, ENOMEM}}, MIRTU_ENOMEM, "Could not allocate accelerators array"},
	{"TypesMemory", {{Operation::Allocate, "", 3, ENOMEM}}, MIRTU_ENOMEM, "Could not allocate accelerator types array"},
	{"CmdInOpen", {{Operation::Open, VARDA_FPGA_CMD_IN_QUEUE_FILE, 1, EBUSY}}, MIRTU_EFILE,
		"Cannot open basic hwruntime device files"},
	{"CmdInMap", {{Operation::Mmap, VARDA_FPGA_CMD_IN_QUEUE_FILE, 1, ENOMEM}}, MIRTU_EFILE,
		"Cannot map hwruntime/cmd_in_queue"},
	{"CmdOutOpen", {{Operation::Open, VARDA_FPGA_CMD_OUT_QUEUE_FILE, 1, EBUSY}}, MIRTU_EFILE,
		"Cannot open basic hwruntime device files"},
	{"CmdOutMap", {{Operation::Mmap, VARDA_FPGA_CMD_OUT_QUEUE_FILE, 1, ENOMEM}}, MIRTU_EFILE,
		"Cannot map hwruntime/cmd_out_queue"},
	{"SpawnOutOpen", {{Operation::Open, VARDA_FPGA_SPAWN_OUT_QUEUE_FILE, 1, EBUSY}}, MIRTU_EFILE,
		"Cannot open hwruntime/spawn_out_queue device file", true},
	{"SpawnOutMap", {{Operation::Mmap, VARDA_FPGA_SPAWN_OUT_QUEUE_FILE, 1, ENOMEM}}, MIRTU_EFILE,
		"Cannot map hwruntime/spawn_out_queue", true},
	{"SpawnInOpen", {{Operation::Open, VARDA_FPGA_SPAWN_IN_QUEUE_FILE, 1, EBUSY}}, MIRTU_EFILE,
		"Cannot open hwruntime/spawn_in_queue device file", true},
	{"SpawnInMap", {{Operation::Mmap, VARDA_FPGA_SPAWN_IN_QUEUE_FILE, 1, ENOMEM}}, MIRTU_EFILE,
		"Cannot map hwruntime/spawn_in_queue", true},
	{"ResetOpen", {{Operation::Open, VARDA_FPGA_RSTN_FILE, 1, EBUSY}}, MIRTU_EFILE, "Cannot open hwruntime reset file",
		true},
	{"ResetMap", {{Operation::Mmap, VARDA_FPGA_RSTN_FILE, 1, ENOMEM}}, MIRTU_EFILE, "Cannot map hwruntime/ctrl", true},
	{"TasksMemory", {{Operation::Allocate, "", 4, ENOMEM}}, MIRTU_ENOMEM, "Cannot allocate memory for tasks", true},
	{"CommandBlockMemory", {{Operation::Allocate, "", 5, ENOMEM}}, MIRTU_ENOMEM,
		"Cannot allocate memory for exec. tasks buffer", true},
};

class MirtuInitFailureTest : public MirtuTest, public ::testing::WithParamInterface<InitFailure> {};

TEST_P(MirtuInitFailureTest, PrintsItsMessageAndLeavesNothingBehind)
{
	const InitFailure &c = GetParam();
	BlockBuilder block = smallBoard();
	if (c._spawn)
		block.feature(BIT_FEATURE_SPAWN_Q).spawnIn(SpawnIn, 48).spawnOut(SpawnOut, 64);
	attach(block);
	// Counted with the board attached and before the faults are planned, so a failed init has to
	// come back to exactly these numbers.
	const size_t descriptors = Board::get().openDescriptors(), mappings = Board::get().liveMappings(),
		allocations = Board::get().liveAllocations();
	for (const Fault &fault : c._faults)
		Board::get().plan(fault);
	{
		StderrWrites writes;
		EXPECT_EQ(mirtuInit(), c._status);
		// The whole output is compared, so a second message, for instance from undoing the earlier
		// steps, would fail the test.
		EXPECT_EQ(writes.text(), std::string("[Mirtu ERROR]: ") + c._message + "\n");
	}
	// The fault was really met. Without this check, a row whose file or allocation is no longer
	// reached could pass for the wrong reason.
	EXPECT_EQ(Board::get().pendingFaults(), 0u);
	EXPECT_EQ(Board::get().openDescriptors(), descriptors);
	EXPECT_EQ(Board::get().liveMappings(), mappings);
	EXPECT_EQ(Board::get().liveAllocations(), allocations);
	// The count is back at 0: the next init does the work, one fini undoes it.
	ASSERT_EQ(mirtuInit(), MIRTU_SUCCESS);
	// Three mappings are the two command queues and the reset register; the two spawn queues make
	// it five.
	EXPECT_EQ(Board::get().liveMappings(), mappings + (c._spawn ? 5 : 3));
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuFini(), MIRTU_ERROR);
}

INSTANTIATE_TEST_SUITE_P(Faults, MirtuInitFailureTest, ::testing::ValuesIn(initFailures),
	[](const ::testing::TestParamInfo<InitFailure> &info) { return std::string(info.param._label); });

struct BlockRefusal {
	const char *_label;
	BlockBuilder _block;
	// Null for a block that is refused with a longer text, of which the test looks for one phrase
	// only.
	const char *_message;
};

class MirtuBlockRefusalTest : public MirtuTest, public ::testing::WithParamInterface<BlockRefusal> {};

// Each row spoils one property of a block that is otherwise accepted. The first claims 2
// accelerators while its types add up to 3. A command-out entry takes 2 words, so an odd length
// such as 63 cannot hold whole entries. 0x10000 is 65536, one above the largest command-in length
// allowed.
const BlockRefusal blockRefusals[] = {
	{"TypeCountsAboveWordOne", smallBoard().accCount(2),
		"The accelerator types of the bitinfo count more than its 2 accelerators"},
	{"TypeTableBeyondTheBlock", smallBoard().descriptor(29, 2 * 44, 1020),
		"The accelerator type table of the bitinfo reaches beyond the bitinfo"},
	{"OddCommandOut", smallBoard(64, 63), "The command-out subqueue length 63 of the bitinfo is not an even number from "
		"2 to 65534"},
	{"CommandInTooLongForItsIndices", smallBoard(0x10000, 64), "The command-in subqueue length 65536 of the bitinfo is "
		"above 65535"},
	{"OldBlock", smallBoard().version(13), nullptr},
};

TEST_P(MirtuBlockRefusalTest, IsAnErrorWithItsMessageAndLeavesNothingOpen)
{
	const BlockRefusal &c = GetParam();
	attach(c._block);
	const size_t descriptors = Board::get().openDescriptors(), allocations = Board::get().liveAllocations();
	{
		StderrWrites writes;
		EXPECT_EQ(mirtuInit(), MIRTU_ERROR);
		if (c._message != nullptr) {
			EXPECT_EQ(writes.text(), std::string("[Mirtu ERROR]: ") + c._message + "\n");
		} else {
			EXPECT_NE(writes.text().find("may not be compatible"), std::string::npos);
		}
	}
	EXPECT_EQ(Board::get().openDescriptors(), descriptors);
	EXPECT_EQ(Board::get().liveAllocations(), allocations);
	// A refused init must not count as one: the fini finds nothing to match.
	EXPECT_EQ(mirtuFini(), MIRTU_ERROR);
}

INSTANTIATE_TEST_SUITE_P(Blocks, MirtuBlockRefusalTest, ::testing::ValuesIn(blockRefusals),
	[](const ::testing::TestParamInfo<BlockRefusal> &info) { return std::string(info.param._label); });

TEST_F(MirtuTest, ADriverAboveTheSupportedVersionIsRefused)
{
	// Attached by hand to set the version the driver reports. The fixture's _board stays empty, so
	// the resets in TearDown do nothing, and the local board is gone at the end of the body,
	// before the guard checks.
	simboard::FpgaConfig config;
	config._block = smallBoard().bytes();
	config._supportedVersion = 15;
	auto fpga = simboard::SimulatedFpga::attach(config);
	StderrWrites writes;
	EXPECT_EQ(mirtuInit(), MIRTU_ERROR);
	EXPECT_NE(writes.text().find("Found bitinfo version 15"), std::string::npos);
}

// ---- Instrumentation ----

TEST_F(MirtuTest, InstrumentationNeedsTwoEventsAndTheFeature)
{
	init();
	// The number of events is checked first: 1 gives MIRTU_EINVAL even on a board that has no
	// instrumentation at all.
	EXPECT_EQ(mirtuInitHWIns(1), MIRTU_EINVAL);
	EXPECT_EQ(mirtuInitHWIns(4), MIRTU_ENOAV) << "the block has no instrumentation";
	mirtu_ins_event event;
	EXPECT_EQ(mirtuGetInstrumentData(_accs[0], &event, 1), MIRTU_ENOAV);
	EXPECT_EQ(mirtuFiniHWIns(), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
}

class MirtuInstrumentationTest : public MirtuTest {
protected:
	// A ring this small is full after two tasks of two records each, so the tests reach its end
	// and its overflow quickly.
	static constexpr size_t Events = 4;

	void SetUp() override { init(smallBoard().feature(BIT_FEATURE_INST)); }

	// The records of an accelerator as the hardware sees them. The address is the one the model
	// took from the set-up command, so the model has to run after mirtuInitHWIns before this finds
	// a ring; until then it returns null.
	mirtu_ins_event *ring(unsigned accel)
	{
		auto found = model().instrumentationRing(accel);
		if (!found)
			return nullptr;
		return reinterpret_cast<mirtu_ins_event *>(
			_board._fpga->dmaMemory(static_cast<uint32_t>(found->_address), Events * sizeof(mirtu_ins_event)));
	}
};

TEST_F(MirtuInstrumentationTest, OneSetUpCommandPerAcceleratorWithItsRing)
{
	model().recordCommands(true);
	ASSERT_EQ(mirtuInitHWIns(Events), MIRTU_SUCCESS);
	EXPECT_TRUE(skarnInstrumentationEnabled());
	model().runUntilIdle();
	uint64_t first = 0;
	for (unsigned a = 0; a < 3; ++a) {
		const auto commands = model().commands(a);
		ASSERT_EQ(commands.size(), 1u);
		ASSERT_EQ(commands[0].size(), 2u);
		// The set-up command is 2 words: a header with the number of events from bit 8, and the
		// address of the ring.
		EXPECT_EQ(commands[0][0], HWQ_CMD_SETUP_HW_INS | (Events << 8) | Valid);
		if (a == 0)
			first = commands[0][1];
		// The rings lie back to back, so accelerator 2 starts 8 records after accelerator 0. A
		// wrong stride would let one accelerator write over another's records.
		EXPECT_EQ(commands[0][1], first + a * Events * sizeof(mirtu_ins_event));
		mirtu_ins_event *records = ring(a);
		ASSERT_NE(records, nullptr) << "the ring is no DMA buffer";
		// Reading stops at the first invalid record, so each ring has to start out with all of
		// them invalid.
		for (size_t i = 0; i < Events; ++i)
			EXPECT_EQ(records[i].eventType, MIRTU_EVENT_TYPE_INVALID);
	}
	uint64_t time = 0;
	EXPECT_EQ(mirtuGetAccCurrentTime(_accs[0], &time), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuFiniHWIns(), MIRTU_SUCCESS);
	EXPECT_FALSE(skarnInstrumentationEnabled());
	EXPECT_EQ(mirtuFiniHWIns(), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
}

TEST_F(MirtuInstrumentationTest, ReadsStopAtTheFirstEmptyRecordAndAtTheRingsEnd)
{
	ASSERT_EQ(mirtuInitHWIns(Events), MIRTU_SUCCESS);
	model().runUntilIdle();
	mirtu_ins_event *records = ring(1);
	ASSERT_NE(records, nullptr);
	// Timestamp and value follow from the id, 102 and 1002 for id 2, so a mix-up of fields or
	// records shows in the checks.
	auto write = [&](size_t index, uint32_t id) {
		records[index] = mirtu_ins_event{id, MIRTU_EVENT_TYPE_POINT, 100 + id, 1000 + id};
	};
	// Records 0, 1 and 3 are filled and 2 is left empty, a gap that the first read must not cross.
	write(0, 1);
	write(1, 2);
	write(3, 4);
	mirtu_ins_event events[10];
	ASSERT_EQ(mirtuGetInstrumentData(_accs[1], events, 10), MIRTU_SUCCESS);
	EXPECT_EQ(events[0].eventId, 1u);
	EXPECT_EQ(events[1].eventId, 2u);
	EXPECT_EQ(events[1].timestamp, 102u);
	EXPECT_EQ(events[1].value, 1002u);
	EXPECT_EQ(events[2].eventType, MIRTU_EVENT_TYPE_INVALID) << "the read went past the empty record";
	EXPECT_EQ(records[0].eventType, MIRTU_EVENT_TYPE_INVALID) << "a read record is handed back";
	EXPECT_EQ(records[1].eventType, MIRTU_EVENT_TYPE_INVALID);
	// Behind the gap, so it was neither read nor handed back; the next read returns it once record
	// 2 is written.
	EXPECT_EQ(records[3].eventType, MIRTU_EVENT_TYPE_POINT);

	// From record 2, ten asked: only the two before the ring's end.
	write(2, 3);
	ASSERT_EQ(mirtuGetInstrumentData(_accs[1], events, 10), MIRTU_SUCCESS);
	EXPECT_EQ(events[0].eventId, 3u);
	EXPECT_EQ(events[1].eventId, 4u);
	EXPECT_EQ(events[2].eventType, MIRTU_EVENT_TYPE_INVALID);
	// The next call starts over at record 0; one asked, one read, no end mark.
	write(0, 5);
	write(1, 6);
	// A mark in the element behind the one that is asked for. With maxCount 1 there is no room for
	// the invalid record that otherwise ends the list, so the 77 must survive.
	events[1].eventId = 77;
	ASSERT_EQ(mirtuGetInstrumentData(_accs[1], events, 1), MIRTU_SUCCESS);
	EXPECT_EQ(events[0].eventId, 5u);
	EXPECT_EQ(events[1].eventId, 77u) << "the element past maxCount was written";
	// Other accelerators' rings are untouched.
	ASSERT_EQ(mirtuGetInstrumentData(_accs[0], events, 4), MIRTU_SUCCESS);
	EXPECT_EQ(events[0].eventType, MIRTU_EVENT_TYPE_INVALID);

	int notAnAccelerator = 0;
	EXPECT_EQ(mirtuGetInstrumentData(_accs[1], nullptr, 4), MIRTU_EINVAL);
	EXPECT_EQ(mirtuGetInstrumentData(_accs[1], events, 0), MIRTU_EINVAL);
	EXPECT_EQ(mirtuGetInstrumentData(&notAnAccelerator, events, 4), MIRTU_EINVAL);
	EXPECT_EQ(mirtuFiniHWIns(), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
}

// The model's records: a burst open and close around each task, at the
// counter's time; with the ring full, the lost records are counted and
// reported by a point event 82 as soon as there is room.
TEST_F(MirtuInstrumentationTest, TasksGetBurstRecordsAndAFullRingReportsWhatItLost)
{
	ASSERT_EQ(mirtuInitHWIns(Events), MIRTU_SUCCESS);
	model().runUntilIdle();
	mirtu_acc_handle accel = _accs[0];
	// Advances the counter first and then runs one whole task, so both records of the task carry
	// the counter's value after the advance. The task is deleted again, which lets each call use
	// the same id.
	auto runTask = [&](uint64_t cycles) {
		model().advance(cycles);
		mirtu_task_handle handle = nullptr;
		ASSERT_EQ(mirtuCreateTask(9, accel, 0, MIRTU_COMPUTE_ENABLE, &handle), MIRTU_SUCCESS);
		ASSERT_EQ(mirtuSubmitTask(handle), MIRTU_SUCCESS);
		model().runUntilIdle();
		mirtu_task_id id = 0;
		ASSERT_EQ(mirtuTryGetFinishedTaskAccel(accel, &handle, &id), MIRTU_SUCCESS);
		EXPECT_EQ(mirtuDeleteTask(&handle), MIRTU_SUCCESS);
	};
	// Each task fills two slots: the third finds the ring full, and its two
	// records are lost.
	for (size_t task = 0; task < Events / 2 + 1; ++task)
		runTask(10);
	EXPECT_EQ(model().lostRecords(0), 2u);
	mirtu_ins_event events[Events + 1];
	ASSERT_EQ(mirtuGetInstrumentData(accel, events, Events), MIRTU_SUCCESS);
	// The ring holds the first two tasks: records 0 and 1 at time 10, 2 and 3 at time 20. For i =
	// 2 the formula gives 10 x (1 + 1) = 20. The third task, at 30, left no record.
	for (size_t i = 0; i < Events; ++i) {
		EXPECT_EQ(events[i].eventId, 80u) << i;
		EXPECT_EQ(events[i].eventType, i % 2 == 0 ? MIRTU_EVENT_TYPE_BURST_OPEN : MIRTU_EVENT_TYPE_BURST_CLOSE) << i;
		EXPECT_EQ(events[i].timestamp, 10 * (i / 2 + 1)) << i;
	}
	// Room again: the next task's records follow the report of the two lost.
	runTask(5);
	// Four are asked for and three are there: the report of the loss, whose value is the number of
	// lost records, and then the open and close of the new task. The fourth element is the end
	// mark.
	ASSERT_EQ(mirtuGetInstrumentData(accel, events, Events), MIRTU_SUCCESS);
	EXPECT_EQ(events[0].eventId, 82u);
	EXPECT_EQ(events[0].eventType, MIRTU_EVENT_TYPE_POINT);
	EXPECT_EQ(events[0].value, 2u);
	EXPECT_EQ(events[1].eventType, MIRTU_EVENT_TYPE_BURST_OPEN);
	EXPECT_EQ(events[2].eventType, MIRTU_EVENT_TYPE_BURST_CLOSE);
	EXPECT_EQ(events[3].eventType, MIRTU_EVENT_TYPE_INVALID);
	EXPECT_EQ(mirtuFiniHWIns(), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
}

TEST_F(MirtuInstrumentationTest, AFailedSetUpLeavesTheCounterClosedAndTheBufferFreed)
{
	const size_t descriptors = Board::get().openDescriptors();
	// The mapping fails when the DMA buffer for the rings is requested. The descriptor count must
	// be back at its start, so the counter may not stay open.
	Board::get().plan(Fault{Operation::Mmap, SkarnMem, 1, ENOMEM});
	EXPECT_EQ(mirtuInitHWIns(Events), MIRTU_ENOMEM);
	EXPECT_FALSE(skarnInstrumentationEnabled());
	EXPECT_EQ(Board::get().openDescriptors(), descriptors);
	// The other half: with the counter missing the call gives a different status, and no DMA
	// buffer may remain.
	Board::get().plan(Fault{Operation::Open, VARDA_FPGA_HWCOUNTER_FILE, 1, ENOENT});
	EXPECT_EQ(mirtuInitHWIns(Events), MIRTU_ENOAV);
	EXPECT_EQ(_board._fpga->liveDmaBuffers(), 0u);
	// And the final fini finishes instrumentation that is still set up.
	ASSERT_EQ(mirtuInitHWIns(Events), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
	EXPECT_FALSE(skarnInstrumentationEnabled());
	EXPECT_EQ(_board._fpga->liveDmaBuffers(), 0u);
}

// ---- Memory ----

TEST_F(MirtuTest, MemoryThroughTheDmaLibrary)
{
	init();
	// Starts at 99 so that the 0 can be told from a value that was never written.
	uint32_t size = 99;
	EXPECT_EQ(mirtuGetMemorySize(0, &size), MIRTU_SUCCESS);
	EXPECT_EQ(size, 0u);
	mirtu_mem_handle handle = nullptr;
	EXPECT_EQ(mirtuMalloc(0, 64, nullptr), MIRTU_EINVAL);
	ASSERT_EQ(mirtuMalloc(0, 64, &handle), MIRTU_SUCCESS);
	uint64_t address = 0;
	EXPECT_EQ(mirtuGetAccAddress(handle, nullptr), MIRTU_EINVAL);
	ASSERT_EQ(mirtuGetAccAddress(handle, &address), MIRTU_SUCCESS);
	EXPECT_LE(address, UINT32_MAX);
	uint64_t words[4] = {1, 2, 3, 4}, back[4] = {};
	ASSERT_EQ(mirtuMemcpy(handle, 0, sizeof(words), words, MIRTU_HOST_TO_ACC), MIRTU_SUCCESS);
	// The addOne kernel over it, through the accelerator.
	mirtu_task_handle task = nullptr;
	ASSERT_EQ(mirtuCreateTask(1, _accs[0], 0, MIRTU_COMPUTE_ENABLE, &task), MIRTU_SUCCESS);
	// The kernel takes the device address of the words and how many there are. It adds one to
	// each, so 1, 2, 3, 4 come back as 2, 3, 4, 5.
	ASSERT_EQ(mirtuAddArg(0, 0, address, task), MIRTU_SUCCESS);
	ASSERT_EQ(mirtuAddArg(1, 0, 4, task), MIRTU_SUCCESS);
	ASSERT_EQ(mirtuSubmitTask(task), MIRTU_SUCCESS);
	EXPECT_EQ(collect(0), 1u);
	// No fault means that the kernel found its memory at the address it was given.
	EXPECT_EQ(model().kernelFaults(), 0u);
	// Any value but 0, to show that the call sets the handle itself. Testing and waiting on that
	// handle both succeed, and the copied words are checked after that.
	mirtu_memcpy_handle copy = 5;
	ASSERT_EQ(mirtuMemcpyAsync(handle, 0, sizeof(back), back, MIRTU_ACC_TO_HOST, &copy), MIRTU_SUCCESS);
	EXPECT_EQ(copy, 0u);
	EXPECT_EQ(mirtuTestCopy(&copy), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuSyncCopy(&copy), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuTestCopy(nullptr), MIRTU_EINVAL);
	EXPECT_EQ(mirtuSyncCopy(nullptr), MIRTU_EINVAL);
	EXPECT_EQ(back[0], 2u);
	EXPECT_EQ(back[3], 5u);
	EXPECT_EQ(mirtuMemcpyAsync(nullptr, 0, 8, back, MIRTU_ACC_TO_HOST, &copy), MIRTU_EINVAL);
	EXPECT_EQ(mirtuDeleteTask(&task), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuFree(handle), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuFree(nullptr), MIRTU_ERROR);
	// More than the board's DMA memory.
	_board._fpga->setDmaLimit(1 << 20);
	EXPECT_EQ(mirtuMalloc(0, 2 << 20, &handle), MIRTU_ENOMEM);
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
}

TEST(MirtuStatus, ConversionFromTheDmaLibrary)
{
	// Success, lack of memory and ENOSYS keep their meaning. The rest become MIRTU_ERROR, among
	// them SKARN_PENDING and SKARN_EINVAL, although the library has codes of its own with those
	// names.
	const struct {
		skarn_status _from;
		mirtu_stat _to;
	} cases[] = {
		{SKARN_SUCCESS, MIRTU_SUCCESS}, {SKARN_ERROR, MIRTU_ERROR}, {SKARN_PENDING, MIRTU_ERROR},
		{SKARN_EINVAL, MIRTU_ERROR}, {SKARN_ENOMEM, MIRTU_ENOMEM}, {SKARN_EACCES, MIRTU_ERROR},
		{SKARN_ENOENT, MIRTU_ERROR}, {SKARN_ENOSYS, MIRTU_ENOSYS},
	};
	for (const auto &c : cases)
		EXPECT_EQ(mirtu::toMirtuStat(c._from), c._to) << c._from;
}

// ---- The sample's kernel ----

TEST_F(MirtuTest, VecdotTruncatesItsSumAfterEveryStep)
{
	init(board({{1, VecdotType, 300000, "vecdotExample"}}));
	// 32 equal steps from _start, with the fraction cut off after each. From 2.9 with steps of 6:
	// 8.9 becomes 8, and 31 more steps make 194, not 194.9. With 1.5 the sum grows by 1 a step to
	// 32. With -1.5 it ends at -32, because the cut is towards zero; rounding down would give -64.
	struct Case {
		float _x, _y, _start, _expected;
	} cases[] = {
		// 0.6 a step never reaches 1: float arithmetic would give 19.2.
		{0.6f, 1.0f, 0.0f, 0.0f},
		{1.5f, 1.0f, 0.0f, 32.0f},
		{2.0f, 3.0f, 2.9f, 194.0f},
		{-1.5f, 1.0f, 0.0f, -32.0f},
	};
	mirtu_mem_handle buffer = nullptr;
	ASSERT_EQ(mirtuMalloc(0, 4096, &buffer), MIRTU_SUCCESS);
	uint64_t base = 0;
	ASSERT_EQ(mirtuGetAccAddress(buffer, &base), MIRTU_SUCCESS);
	for (const Case &c : cases) {
		// 32 floats are 128 bytes, which gives the offsets used below: x at 0, y at 128 and the
		// result at 256.
		float x[32], y[32];
		for (int i = 0; i < 32; ++i) {
			x[i] = c._x;
			y[i] = c._y;
		}
		ASSERT_EQ(mirtuMemcpy(buffer, 0, sizeof(x), x, MIRTU_HOST_TO_ACC), MIRTU_SUCCESS);
		ASSERT_EQ(mirtuMemcpy(buffer, 128, sizeof(y), y, MIRTU_HOST_TO_ACC), MIRTU_SUCCESS);
		float result = c._start;
		// The kernel adds to what is already in the result, so the start value has to be written
		// before every run.
		ASSERT_EQ(mirtuMemcpy(buffer, 256, sizeof(result), &result, MIRTU_HOST_TO_ACC), MIRTU_SUCCESS);
		mirtu_task_handle handle = nullptr;
		ASSERT_EQ(mirtuCreateTask(1, _accs[0], 0, MIRTU_COMPUTE_ENABLE, &handle), MIRTU_SUCCESS);
		const mirtu_arg_val args[3] = {base, base + 128, base + 256};
		ASSERT_EQ(mirtuAddArgs(3, 0, args, handle), MIRTU_SUCCESS);
		ASSERT_EQ(mirtuSubmitTask(handle), MIRTU_SUCCESS);
		EXPECT_EQ(collect(0), 1u);
		ASSERT_EQ(mirtuMemcpy(buffer, 256, sizeof(result), &result, MIRTU_ACC_TO_HOST), MIRTU_SUCCESS);
		// Compared exactly: the truncated sums are whole numbers small enough for a float to hold
		// without error.
		EXPECT_EQ(result, c._expected) << c._x << " x " << c._y << " from " << c._start;
		EXPECT_EQ(mirtuDeleteTask(&handle), MIRTU_SUCCESS);
	}
	EXPECT_EQ(model().kernelFaults(), 0u);
	EXPECT_EQ(mirtuFree(buffer), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
}

// ---- A board from a file ----

TEST(MirtuBoardFile, AFileStartsTheModelWithItsKernels)
{
	BoardGuard guard;
	// mkdtemp replaces the six X's in place, so this has to be a writable array and not a pointer
	// to a literal.
	char pattern[] = "/tmp/kordo-mirtu-board-XXXXXX";
	ASSERT_NE(mkdtemp(pattern), nullptr);
	const std::string dir = pattern;
	const std::vector<uint8_t> block = board({{1, VecdotType, 300000, "vecdotExample"}}).bytes();
	// Both streams are temporaries that are flushed and closed at the end of their statements, so
	// the files are complete before loadBoardFile reads them.
	std::ofstream(dir + "/block.bin", std::ios::binary).write(reinterpret_cast<const char *>(block.data()),
		static_cast<std::streamsize>(block.size()));
	// The block is named without its directory, as the two files lie next to each other. The DMA
	// limit of 65536 bytes is what makes the allocation of 1 MiB below fail while 4096 bytes
	// succeed.
	std::ofstream(dir + "/board") << "bitinfo block.bin\n"
		<< "dma-limit 65536\n"
		<< "kernel " << VecdotType << " vecdot\n"
		<< "model 1000000\n";
	std::string error;
	ASSERT_TRUE(simboard::loadBoardFile(dir + "/board", error)) << error;
	ASSERT_EQ(mirtuInit(), MIRTU_SUCCESS);
	mirtu_acc_handle accel = nullptr;
	size_t count = 0;
	ASSERT_EQ(mirtuGetAccs(0, 1, &accel, &count), MIRTU_SUCCESS);
	mirtu_mem_handle buffer = nullptr;
	EXPECT_EQ(mirtuMalloc(0, 1 << 20, &buffer), MIRTU_ENOMEM) << "the file's DMA cap";
	ASSERT_EQ(mirtuMalloc(0, 4096, &buffer), MIRTU_SUCCESS);
	uint64_t base = 0;
	ASSERT_EQ(mirtuGetAccAddress(buffer, &base), MIRTU_SUCCESS);
	// The kernel's three areas in one array: 32 floats of x, 32 of y and the result, at byte
	// offsets 0, 128 and 256, which match the arguments below.
	float inputs[65];
	for (int i = 0; i < 32; ++i) {
		inputs[i] = static_cast<float>(i);
		inputs[32 + i] = 1.0f;
	}
	inputs[64] = 0.0f;
	ASSERT_EQ(mirtuMemcpy(buffer, 0, sizeof(inputs), inputs, MIRTU_HOST_TO_ACC), MIRTU_SUCCESS);
	mirtu_task_handle handle = nullptr;
	ASSERT_EQ(mirtuCreateTask(3, accel, 0, MIRTU_COMPUTE_ENABLE, &handle), MIRTU_SUCCESS);
	const mirtu_arg_val args[3] = {base, base + 128, base + 256};
	ASSERT_EQ(mirtuAddArgs(3, 0, args, handle), MIRTU_SUCCESS);
	ASSERT_EQ(mirtuSubmitTask(handle), MIRTU_SUCCESS);
	mirtu_task_handle done = nullptr;
	mirtu_task_id id = 0;
	// Nothing here steps the model; it runs by itself, so the test polls and gives up after 60
	// seconds instead of hanging.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	mirtu_stat status;
	while ((status = mirtuTryGetFinishedTask(&done, &id)) == MIRTU_PENDING && std::chrono::steady_clock::now() < deadline)
		std::this_thread::yield();
	ASSERT_EQ(status, MIRTU_SUCCESS) << "the file's model did not run the task";
	EXPECT_EQ(id, 3u);
	float result = 0;
	ASSERT_EQ(mirtuMemcpy(buffer, 256, sizeof(result), &result, MIRTU_ACC_TO_HOST), MIRTU_SUCCESS);
	// The sum of 0 to 31, each times 1. Every step is a whole number, so cutting off fractions
	// changes nothing.
	EXPECT_EQ(result, 496.0f);
	EXPECT_EQ(mirtuDeleteTask(&done), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuFree(buffer), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
	// Checked by hand because this test has no fixture whose TearDown would do it; it comes after
	// mirtuFini so that the library has let go of everything.
	EXPECT_TRUE(guard.nothingLeft());
	// The empty body takes up the result: a directory that could not be removed does not fail the
	// test.
	if (system(("rm -rf '" + dir + "'").c_str()) != 0) {
	}
}

} // namespace
