// libmirtu's spawn queues on the simulated board: new-task entries written by
// hand into the spawn-out queue and decoded, the reports on the spawn-in
// queue, and the entries that the library must refuse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MirtuBoard.hpp"
#include "SimulatedBoard.hpp"
#include "StderrWrites.hpp"
#include "hwqueues.h"
#include "libmirtu.h"

using fpga_test::BlockBuilder;
using fpga_test::StderrWrites;
using namespace mirtu_test;
using simboard::BoardGuard;

namespace {

// Lengths in 64-bit words: 12 words hold four reports of three words each.
constexpr uint32_t SpawnOutLength = 64, SpawnInLength = 12;

// The lengths given here must equal the fixture's _outLength and _inLength, by which ring() maps
// the queues and write() wraps.
BlockBuilder spawnBoard(uint32_t outLength = SpawnOutLength, uint32_t inLength = SpawnInLength)
{
	return smallBoard().feature(BIT_FEATURE_SPAWN_Q).spawnIn(SpawnIn, inLength).spawnOut(SpawnOut, outLength);
}

//! A spawn-out entry as an accelerator writes it.
struct Entry {
	uint64_t _taskId, _parentId, _type;
	std::vector<uint64_t> _deps;
	//! Two words each: the address, then flags | argIdx << 8 | size << 32.
	std::vector<uint64_t> _copies;
	std::vector<uint64_t> _args;

	// The header carries the numbers of arguments, dependences and copies in bytes 1, 2 and 3 and
	// the valid byte on top; ids and type follow. One dependence, one copy and three arguments
	// give counts 0x01010300 and 4 + 1 + 2 + 3 = 10 words. A list must stay below 256 elements, as
	// a larger number would spill into the next byte.
	std::vector<uint64_t> words() const
	{
		std::vector<uint64_t> words = {uint64_t(_args.size()) << 8 | uint64_t(_deps.size()) << 16
			| uint64_t(_copies.size() / 2) << 24 | uint64_t(HWQ_VALID_COMPLETE) << 56, _taskId, _parentId, _type};
		words.insert(words.end(), _deps.begin(), _deps.end());
		words.insert(words.end(), _copies.begin(), _copies.end());
		words.insert(words.end(), _args.begin(), _args.end());
		return words;
	}
};

// copyWord(3, 1, 4096) gives 0x0000100000000103.
uint64_t copyWord(uint8_t flags, uint8_t argIdx, uint32_t size)
{
	return uint64_t(flags) | uint64_t(argIdx) << 8 | uint64_t(size) << 32;
}

class MirtuSpawnTest : public ::testing::Test {
protected:
	// Declared first, so that it exists before the board and the library take anything.
	BoardGuard _guard;
	simboard::ModelBoard _board;
	uint32_t _outLength = SpawnOutLength, _inLength = SpawnInLength;
	//! Where the next hand-written entry goes.
	uint32_t _writeIndex = 0;

	void init(const BlockBuilder &block)
	{
		_board = attachBoard(block);
		ASSERT_EQ(mirtuInit(), MIRTU_SUCCESS);
		_board._model->step();
	}

	// Closes the library while the board is still attached, then lets go of the board. A null
	// model marks a board already torn down, so a test may call this itself and the framework's
	// later call does not end the library twice.
	void TearDown() override
	{
		if (_board._model != nullptr) {
			EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
		}
		_board._model.reset();
		_board._fpga.reset();
		EXPECT_TRUE(_guard.nothingLeft()) << "something is left open, mapped or allocated";
	}

	// The length is in words of 8 bytes. The pointer goes to the simulated memory itself, so the
	// tests see and change the same words as the library.
	uint64_t *ring(uint64_t address, uint32_t length)
	{
		return reinterpret_cast<uint64_t *>(_board._fpga->fpgaMemory(address, 8 * length));
	}

	uint64_t *spawnOut() { return ring(SpawnOut, _outLength); }
	uint64_t *spawnIn() { return ring(SpawnIn, _inLength); }

	//! Writes the words at the write index, wrapping, the header last.
	void write(const std::vector<uint64_t> &words)
	{
		uint64_t *queue = spawnOut();
		// From index 59 in a queue of 64, ten words go to 59-63 and then 0-4, and the next entry
		// starts at 5.
		for (size_t i = 1; i < words.size(); ++i)
			queue[(_writeIndex + i) % _outLength] = words[i];
		// The header holds the valid byte that offers the entry to the library, so the other words
		// must be in place before it.
		queue[_writeIndex] = words[0];
		_writeIndex = static_cast<uint32_t>((_writeIndex + words.size()) % _outLength);
	}
};

TEST_F(MirtuSpawnTest, AnEntryWithoutListsIsFourWordsAndEveryWordIsClearedValidByteLast)
{
	init(spawnBoard());
	write(Entry{7, 8, 0x200000011, {}, {}, {}}.words());
	write(Entry{9, 10, 0x200000012, {}, {}, {}}.words());
	mirtu_newtask *task = nullptr;
	ASSERT_EQ(mirtuTryGetNewTask(&task), MIRTU_SUCCESS);
	EXPECT_EQ(task->taskId, 7u);
	EXPECT_EQ(task->parentId, 8u);
	EXPECT_EQ(task->typeInfo, 0x200000011u);
	EXPECT_EQ(task->numArgs + task->numDeps + task->numCopies, 0u);
	for (uint32_t i = 0; i < 4; ++i)
		EXPECT_EQ(spawnOut()[i], 0u) << "word " << i;
	EXPECT_EQ(spawnOut()[4] >> 56, HWQ_VALID_COMPLETE) << "the second entry is untouched";
	// The second entry starts at word 4.
	ASSERT_EQ(mirtuTryGetNewTask(&task), MIRTU_SUCCESS);
	EXPECT_EQ(task->taskId, 9u);
	// The second call filled the record of the first, and a pending result leaves it with the
	// caller, who frees it once.
	EXPECT_EQ(mirtuTryGetNewTask(&task), MIRTU_PENDING);
	free(task);
}

TEST_F(MirtuSpawnTest, EntriesDecodeFieldByField)
{
	struct Case {
		const char *_name;
		//! Words to skip before the entry, so that it wraps.
		uint32_t _at;
		Entry _entry;
		std::vector<mirtu_newtask_dep> _deps;
		std::vector<mirtu_newtask_copy> _copies;
	};
	const std::vector<Case> cases = {
		{"dependences: the address from bits 0-55, the flags from byte 7", 0,
			Entry{1, 2, 0x200000001, {0xAB00123456789ABCull, 0x0100000000000001ull}, {}, {}},
			{{0x00123456789ABCull, 0xAB}, {1, 0x01}}, {}},
		{"copies: the address's low 32 bits, then flags, argIdx and size", 0,
			Entry{3, 4, 0x200000002, {}, {0xFFFFFFFF80001000ull, copyWord(3, 1, 4096), 0x2000, copyWord(0, 0, 1)},
				{11, 22}},
			{}, {{3, 1, reinterpret_cast<void *>(uintptr_t(0x80001000u)), 4096}, {0, 0, reinterpret_cast<void *>(uintptr_t(0x2000)), 1}}},
		{"the arguments in order", 0, Entry{5, 6, 0x200000003, {}, {}, {UINT64_MAX, 0, 0x0102030405060708ull}}, {}, {}},
		{"one entry around the queue's end", SpawnOutLength - 5,
			Entry{7, 8, 0x200000004, {0x0200000000000010ull}, {0x3000, copyWord(2, 2, 64)}, {31, 32, 33}},
			{{0x10, 0x02}}, {{2, 2, reinterpret_cast<void *>(uintptr_t(0x3000)), 64}}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c._name);
		init(spawnBoard());
		// Entries of the model's own padding move the index to where the
		// case starts.
		if (c._at > 0) {
			// The padding entry is 4 words and _at - 4 zero arguments, 55 for index 59; taking it
			// moves the library's index along with the test's. A nonzero _at must therefore be at
			// least 4.
			write(Entry{100, 100, 0x200000000, {}, {}, std::vector<uint64_t>(c._at - 4, 0)}.words());
			mirtu_newtask *pad = nullptr;
			ASSERT_EQ(mirtuTryGetNewTask(&pad), MIRTU_SUCCESS);
			free(pad);
		}
		const std::vector<uint64_t> words = c._entry.words();
		write(words);
		mirtu_newtask *task = nullptr;
		ASSERT_EQ(mirtuTryGetNewTask(&task), MIRTU_SUCCESS);
		EXPECT_EQ(task->taskId, c._entry._taskId);
		EXPECT_EQ(task->parentId, c._entry._parentId);
		EXPECT_EQ(task->typeInfo, c._entry._type);
		ASSERT_EQ(task->numDeps, c._deps.size());
		for (size_t i = 0; i < c._deps.size(); ++i) {
			EXPECT_EQ(task->deps[i].address, c._deps[i].address) << "dependence " << i;
			EXPECT_EQ(task->deps[i].flags, c._deps[i].flags) << "dependence " << i;
		}
		ASSERT_EQ(task->numCopies, c._copies.size());
		for (size_t i = 0; i < c._copies.size(); ++i) {
			EXPECT_EQ(task->copies[i].address, c._copies[i].address) << "copy " << i;
			EXPECT_EQ(task->copies[i].flags, c._copies[i].flags) << "copy " << i;
			EXPECT_EQ(task->copies[i].argIdx, c._copies[i].argIdx) << "copy " << i;
			EXPECT_EQ(task->copies[i].size, c._copies[i].size) << "copy " << i;
		}
		EXPECT_EQ(std::vector<uint64_t>(task->args, task->args + task->numArgs), c._entry._args);
		// The header keeps its counts; only its valid byte goes back.
		const uint64_t validMask = uint64_t(0xFF) << 56;
		// In the wrapped case the padding's header at word 0 is overwritten by the entry's sixth
		// word, 59 + 5 = 64, and so is cleared with it.
		for (uint32_t i = 0; i < _outLength; ++i)
			EXPECT_EQ(spawnOut()[i], i == c._at ? words[0] & ~validMask : 0u) << "word " << i;
		free(task);
		// Ends the case on its own board. The index goes back to 0 with it, since the next library
		// starts reading there, and the null model makes the fixture's last TearDown skip
		// mirtuFini.
		TearDown();
		_writeIndex = 0;
		_board = simboard::ModelBoard();
	}
}

TEST_F(MirtuSpawnTest, ARecordFromAnEarlierCallIsResized)
{
	// The three entries take 5, 31 and 4 words and fit the queue together. The middle one needs
	// more room in all three lists than the record it is handed, and the last needs less, while
	// the record stays the caller's to free.
	init(spawnBoard());
	write(Entry{1, 1, 0x200000001, {}, {}, {1}}.words());
	write(Entry{2, 2, 0x200000001, {0x10, 0x20, 0x30}, {0x1000, copyWord(1, 0, 8), 0x2000, copyWord(2, 1, 8)},
		std::vector<uint64_t>(20, 7)}.words());
	write(Entry{3, 3, 0x200000001, {}, {}, {}}.words());
	mirtu_newtask *task = nullptr;
	ASSERT_EQ(mirtuTryGetNewTask(&task), MIRTU_SUCCESS);
	ASSERT_EQ(mirtuTryGetNewTask(&task), MIRTU_SUCCESS);
	EXPECT_EQ(task->taskId, 2u);
	EXPECT_EQ(task->numArgs, 20u);
	EXPECT_EQ(task->args[19], 7u);
	EXPECT_EQ(task->deps[2].address, 0x30u);
	EXPECT_EQ(task->copies[1].size, 8u);
	ASSERT_EQ(mirtuTryGetNewTask(&task), MIRTU_SUCCESS);
	EXPECT_EQ(task->taskId, 3u);
	free(task);
}

TEST_F(MirtuSpawnTest, AnEntryLongerThanItsQueueIsRefusedAndNothingIsTaken)
{
	init(spawnBoard());
	// 4 + 255 + 255 + 2 * 255 = 1024 words in a queue of 64.
	const uint64_t header = uint64_t(0xFF) << 8 | uint64_t(0xFF) << 16 | uint64_t(0xFF) << 24
		| uint64_t(HWQ_VALID_COMPLETE) << 56;
	// Written by hand, as write() would wrap 1024 words around the queue and over the header.
	spawnOut()[0] = header;
	spawnOut()[1] = 0x1234;
	mirtu_newtask *task = nullptr;
	StderrWrites errors;
	EXPECT_EQ(mirtuTryGetNewTask(&task), MIRTU_ERROR);
	EXPECT_NE(errors.text().find("[Mirtu ERROR]: A spawn-out entry of 1024 words cannot fit the spawn-out queue of 64 words"),
		std::string::npos) << errors.text();
	EXPECT_EQ(task, nullptr);
	EXPECT_EQ(spawnOut()[0], header);
	EXPECT_EQ(spawnOut()[1], 0x1234u);
}

TEST_F(MirtuSpawnTest, AReportGoesToTheSpawnInQueueAndAFullQueueFailsWithoutWriting)
{
	init(spawnBoard());
	const uint64_t valid = uint64_t(HWQ_VALID_COMPLETE) << 56;
	// Four reports fill the twelve words; the hardware consumes none.
	for (uint64_t k = 0; k < 4; ++k) {
		// The call takes the parent first, but the entry stores the task id before it: k = 1
		// passes 101 and 11 and leaves 11 in word 4 and 101 in word 5.
		ASSERT_EQ(mirtuNotifyFinishedTask(100 + k, 10 + k), MIRTU_SUCCESS);
		EXPECT_EQ(spawnIn()[3 * k] & valid, valid);
		EXPECT_EQ(spawnIn()[3 * k + 1], 10 + k) << "the task id";
		EXPECT_EQ(spawnIn()[3 * k + 2], 100 + k) << "the parent id";
	}
	const std::vector<uint64_t> before(spawnIn(), spawnIn() + _inLength);
	// The fifth report would land on word 0, whose valid byte is still set; clearing that header
	// below is what makes room again.
	EXPECT_EQ(mirtuNotifyFinishedTask(1, 2), MIRTU_ENOENTRY);
	EXPECT_EQ(std::vector<uint64_t>(spawnIn(), spawnIn() + _inLength), before) << "nothing is written";
	// The hardware takes the first: the next report goes there.
	spawnIn()[0] = 0;
	ASSERT_EQ(mirtuNotifyFinishedTask(1, 2), MIRTU_SUCCESS);
	EXPECT_EQ(spawnIn()[1], 2u);
	EXPECT_EQ(spawnIn()[2], 1u);
}

TEST_F(MirtuSpawnTest, WithoutSpawnQueues)
{
	init(smallBoard());
	mirtu_newtask *task = nullptr;
	// Polling a board without the queues finds nothing, which is no error, so a host loop need not
	// ask for the feature; a null pointer and a report are refused.
	EXPECT_EQ(mirtuTryGetNewTask(&task), MIRTU_PENDING);
	EXPECT_EQ(task, nullptr);
	EXPECT_EQ(mirtuTryGetNewTask(nullptr), MIRTU_EINVAL);
	StderrWrites errors;
	EXPECT_EQ(mirtuNotifyFinishedTask(1, 2), MIRTU_ERROR);
}

TEST(MirtuSpawnBlock, QueuesTooShortForTheirEntriesAreRefused)
{
	struct Case {
		uint32_t _out, _in;
	};
	// An entry needs at least four words and a report three: 3 fails the first, 2 the second, and
	// 0 both.
	for (const Case &c : std::vector<Case>{{3, 12}, {64, 2}, {0, 0}}) {
		SCOPED_TRACE(std::to_string(c._out) + " out, " + std::to_string(c._in) + " in");
		// The guard outlives the inner scope, so it looks after the board has gone. mirtuFini is
		// not called: a failed mirtuInit must release what it took.
		BoardGuard guard;
		{
			simboard::ModelBoard board = attachBoard(spawnBoard(c._out, c._in));
			StderrWrites errors;
			EXPECT_EQ(mirtuInit(), MIRTU_ERROR);
			EXPECT_NE(errors.text().find("The spawn queues of the bitinfo are too short"), std::string::npos)
				<< errors.text();
		}
		EXPECT_TRUE(guard.nothingLeft());
	}
}

} // namespace

namespace {

// The model's side: a kernel that asks the host for tasks and waits for
// their reports, with the library as the host.
constexpr uint64_t SpawnerType = 0x1000000C1, HostType = 0x200000077;

class MirtuSpawningKernelTest : public MirtuSpawnTest {
protected:
	std::vector<mirtu_acc_handle> _accs;
	//! The phases the kernel ran, with what it saw in its buffer.
	std::vector<std::pair<unsigned, uint64_t>> _phases;

	void initSpawning(uint32_t outLength, uint32_t inLength, unsigned requests)
	{
		_outLength = outLength;
		_inLength = inLength;
		init(board({{1, SpawnerType, 100000, "spawner"}}).feature(BIT_FEATURE_SPAWN_Q).spawnIn(SpawnIn, inLength)
				.spawnOut(SpawnOut, outLength));
		// The kernel keeps the fixture's pointer, so the model must not outlive the fixture;
		// TearDown drops it in time.
		model().registerKernel(SpawnerType, [this, requests](const simboard::KernelRun &run) {
			const uint64_t buffer = run._args.at(0)._value;
			uint64_t *word = reinterpret_cast<uint64_t *>(run.memory(buffer, 8));
			_phases.emplace_back(run._phase, *word);
			// Only the first phase spawns. A request decodes to one dependence, one copy and two
			// arguments: 4 + 1 + 2 + 2 = 9 words.
			if (run._phase == 0) {
				for (unsigned k = 0; k < requests; ++k)
					run.spawn(simboard::SpawnRequest{HostType, {k, 2 * k}, {0x0100000000001000ull | k},
						{{buffer, 3, 1, 8}}});
			}
			return true;
		});
		size_t count = 1;
		_accs.resize(1);
		ASSERT_EQ(mirtuGetAccs(0, 1, _accs.data(), &count), MIRTU_SUCCESS);
	}

	simboard::HardwareModel &model() { return *_board._model; }
};

TEST_F(MirtuSpawningKernelTest, AKernelWaitsForEveryReportAndThenRunsItsNextPhase)
{
	// Nine requests of 8 words through a queue of 20: they wrap, and the
	// model waits for room; a spawn-in queue of 6 holds two reports.
	initSpawning(20, 6, 9);
	mirtu_mem_handle memory = nullptr;
	ASSERT_EQ(mirtuMalloc(0, 8, &memory), MIRTU_SUCCESS);
	uint64_t address = 0;
	ASSERT_EQ(mirtuGetAccAddress(memory, &address), MIRTU_SUCCESS);
	mirtu_task_handle handle = nullptr;
	ASSERT_EQ(mirtuCreateTask(42, _accs[0], 0, MIRTU_COMPUTE_ENABLE, &handle), MIRTU_SUCCESS);
	ASSERT_EQ(mirtuAddArg(0, 0xFF, address, handle), MIRTU_SUCCESS);
	ASSERT_EQ(mirtuSubmitTask(handle), MIRTU_SUCCESS);

	mirtu_newtask *task = nullptr;
	std::vector<uint64_t> ids;
	uint64_t value = 0;
	mirtu_task_handle done = nullptr;
	mirtu_task_id doneId = 0;
	// The bound turns a lost report into a failed expectation instead of an endless loop.
	for (unsigned round = 0; round < 1000 && mirtuTryGetFinishedTask(&done, &doneId) == MIRTU_PENDING; ++round) {
		model().runUntilIdle();
		while (mirtuTryGetNewTask(&task) == MIRTU_SUCCESS) {
			EXPECT_EQ(task->typeInfo, HostType);
			EXPECT_EQ(task->parentId, reinterpret_cast<uintptr_t>(handle)) << "the accelerator task's taskID";
			ASSERT_EQ(task->numArgs, 2u);
			EXPECT_EQ(task->args[1], 2 * task->args[0]);
			ASSERT_EQ(task->numCopies, 1u);
			EXPECT_EQ(reinterpret_cast<uintptr_t>(task->copies[0].address), address);
			EXPECT_EQ(task->copies[0].flags, 3u);
			EXPECT_EQ(task->copies[0].argIdx, 1u);
			EXPECT_EQ(task->copies[0].size, 8u);
			ASSERT_EQ(task->numDeps, 1u);
			EXPECT_EQ(task->deps[0].flags, 1u);
			ids.push_back(task->taskId);
			// The host task: add one to the accelerator's word.
			ASSERT_EQ(mirtuMemcpy(memory, 0, 8, &value, MIRTU_ACC_TO_HOST), MIRTU_SUCCESS);
			++value;
			// The increment must be written back before the report below: the ninth report
			// releases the kernel, whose next phase reads the word.
			ASSERT_EQ(mirtuMemcpy(memory, 0, 8, &value, MIRTU_HOST_TO_ACC), MIRTU_SUCCESS);
			// On MIRTU_ENOENTRY nothing was written, so the same report can be repeated once the
			// model has emptied the queue.
			while (mirtuNotifyFinishedTask(task->parentId, task->taskId) == MIRTU_ENOENTRY)
				model().runUntilIdle();
		}
	}
	free(task);
	EXPECT_EQ(doneId, 42u);
	EXPECT_EQ(ids.size(), 9u);
	EXPECT_EQ(model().spawnReports().size(), 9u);
	// The kernel's second phase saw the nine host tasks' work.
	ASSERT_EQ(_phases.size(), 2u);
	EXPECT_EQ(_phases[1], std::make_pair(1u, uint64_t(9)));
	EXPECT_EQ(mirtuDeleteTask(&done), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuFree(memory), MIRTU_SUCCESS);
}

TEST_F(MirtuSpawningKernelTest, AHeldSpawnInQueueFillsAndTheReportWaits)
{
	initSpawning(64, 6, 3);
	mirtu_mem_handle memory = nullptr;
	ASSERT_EQ(mirtuMalloc(0, 8, &memory), MIRTU_SUCCESS);
	uint64_t address = 0;
	ASSERT_EQ(mirtuGetAccAddress(memory, &address), MIRTU_SUCCESS);
	mirtu_task_handle handle = nullptr;
	ASSERT_EQ(mirtuCreateTask(7, _accs[0], 0, MIRTU_COMPUTE_ENABLE, &handle), MIRTU_SUCCESS);
	ASSERT_EQ(mirtuAddArg(0, 0xFF, address, handle), MIRTU_SUCCESS);
	ASSERT_EQ(mirtuSubmitTask(handle), MIRTU_SUCCESS);
	// Held before the model runs, so no report is taken until it is released.
	model().holdSpawnIn(true);
	model().runUntilIdle();
	mirtu_newtask *task = nullptr;
	std::vector<mirtu_stat> reports;
	// The loop ends on MIRTU_PENDING, which leaves the record as it was: task is still the third
	// one, whose report failed and is sent again below.
	while (mirtuTryGetNewTask(&task) == MIRTU_SUCCESS)
		reports.push_back(mirtuNotifyFinishedTask(task->parentId, task->taskId));
	EXPECT_EQ(reports, (std::vector<mirtu_stat>{MIRTU_SUCCESS, MIRTU_SUCCESS, MIRTU_ENOENTRY}));
	model().holdSpawnIn(false);
	model().runUntilIdle();
	EXPECT_EQ(mirtuNotifyFinishedTask(task->parentId, task->taskId), MIRTU_SUCCESS);
	model().runUntilIdle();
	mirtu_task_handle done = nullptr;
	mirtu_task_id doneId = 0;
	// The kernel waits for all three reports, so the task can finish only after the repeated one.
	EXPECT_EQ(mirtuTryGetFinishedTask(&done, &doneId), MIRTU_SUCCESS);
	EXPECT_EQ(doneId, 7u);
	free(task);
	EXPECT_EQ(mirtuDeleteTask(&done), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuFree(memory), MIRTU_SUCCESS);
}

} // namespace
