// libmirtu from many threads: the pool, several submitters per accelerator
// against the threaded hardware model, the sample's kernel end to end, and
// concurrent initialisation.  Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <cerrno>
#include <thread>
#include <vector>

#include "MirtuBoard.hpp"
#include "hwqueues.h"
#include "ring-access.h"
#include "SimulatedBoard.hpp"
#include "StderrWrites.hpp"
#include "libmirtu.h"
#include "mirtu-internal.hpp"

using namespace mirtu_test;
using simboard::Board;
using simboard::BoardGuard;
using simboard::Fault;
using simboard::Operation;

namespace {

#ifdef KORDO_TESTS_EMULATED
constexpr unsigned Scale = 8;
#elif defined(__SANITIZE_THREAD__)
// Half the rounds: ThreadSanitizer's run took 50 s on an idle lane and
// three minutes of the five allowed on a busy machine.
constexpr unsigned Scale = 2;
#else
constexpr unsigned Scale = 1;
#endif

class MirtuStress : public ::testing::Test {
protected:
	BoardGuard _guard;
	simboard::ModelBoard _board;
	std::vector<mirtu_acc_handle> _accs;

	void init(const fpga_test::BlockBuilder &block, bool threaded)
	{
		_board = attachBoard(block);
		ASSERT_EQ(mirtuInit(), MIRTU_SUCCESS);
		size_t count = 0;
		ASSERT_EQ(mirtuGetNumAccs(0, &count), MIRTU_SUCCESS);
		_accs.resize(count);
		ASSERT_EQ(mirtuGetAccs(0, count, _accs.data(), &count), MIRTU_SUCCESS);
		if (threaded) {
			_board._model->setFrequency(100000000);
			_board._model->start();
		}
	}

	void TearDown() override
	{
		_board._model.reset();
		_board._fpga.reset();
		EXPECT_TRUE(_guard.nothingLeft()) << "something is left open, mapped or allocated";
	}
};

TEST_F(MirtuStress, CreateAndDeleteStormClaimsEachEntryOnce)
{
	init(smallBoard(), false);
	// The pool's stride, from two entries.
	mirtu_task_handle first = nullptr, second = nullptr;
	ASSERT_EQ(mirtuCreateTask(1, _accs[0], 0, MIRTU_COMPUTE_ENABLE, &first), MIRTU_SUCCESS);
	ASSERT_EQ(mirtuCreateTask(2, _accs[0], 0, MIRTU_COMPUTE_ENABLE, &second), MIRTU_SUCCESS);
	const uintptr_t base = reinterpret_cast<uintptr_t>(first);
	const uintptr_t stride = reinterpret_cast<uintptr_t>(second) - base;
	ASSERT_EQ(mirtuDeleteTask(&first), MIRTU_SUCCESS);
	ASSERT_EQ(mirtuDeleteTask(&second), MIRTU_SUCCESS);

	constexpr unsigned Threads = 8, Live = 100;
	const unsigned rounds = 4000 / Scale;
	std::vector<std::atomic<unsigned>> owners(mirtu::PoolEntries);
	std::atomic<unsigned> doubleClaims{0}, failures{0};
	std::vector<std::thread> threads;
	for (unsigned t = 0; t < Threads; ++t) {
		threads.emplace_back([&, t] {
			std::vector<mirtu_task_handle> mine;
			for (unsigned r = 0; r < rounds; ++r) {
				mirtu_task_handle handle = nullptr;
				if (mirtuCreateTask((uint64_t(t) << 32) | (r + 1), _accs[t % 2], 0, MIRTU_COMPUTE_ENABLE, &handle)
						!= MIRTU_SUCCESS) {
					++failures;
					continue;
				}
				const size_t entry = (reinterpret_cast<uintptr_t>(handle) - base) / stride;
				if (owners[entry].exchange(t + 1) != 0)
					++doubleClaims;
				mirtuAddArg(0, 0, r, handle);
				mine.push_back(handle);
				if (mine.size() > Live || r % 3 == 0) {
					mirtu_task_handle gone = mine[r % mine.size()];
					mine[r % mine.size()] = mine.back();
					mine.pop_back();
					owners[(reinterpret_cast<uintptr_t>(gone) - base) / stride].store(0);
					if (mirtuDeleteTask(&gone) != MIRTU_SUCCESS)
						++failures;
				}
			}
			for (mirtu_task_handle handle : mine) {
				owners[(reinterpret_cast<uintptr_t>(handle) - base) / stride].store(0);
				mirtuDeleteTask(&handle);
			}
		});
	}
	for (std::thread &thread : threads)
		thread.join();
	EXPECT_EQ(doubleClaims.load(), 0u);
	EXPECT_EQ(failures.load(), 0u);
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
}

TEST_F(MirtuStress, SeveralSubmittersPerAcceleratorCompleteEveryCommandOnce)
{
	// Short subqueues: commands wrap, and submitters wait for room.
	init(board({{2, AddOneType, 100000, "addOne"}}, 16, 8), true);
	constexpr unsigned Threads = 4, InFlight = 256;
	const unsigned perThread = 3000 / Scale;
	std::vector<std::vector<uint32_t>> seen(Threads, std::vector<uint32_t>(perThread, 0));
	std::atomic<unsigned> outstanding{0}, collected{0}, errors{0};
	std::vector<std::atomic<unsigned>> seenCount(Threads * perThread);
	auto collectOne = [&] {
		mirtu_task_handle handle = nullptr;
		mirtu_task_id id = 0;
		const mirtu_stat status = mirtuTryGetFinishedTask(&handle, &id);
		if (status == MIRTU_PENDING)
			return;
		if (status != MIRTU_SUCCESS) {
			++errors;
			return;
		}
		const unsigned t = static_cast<unsigned>(id >> 32), i = static_cast<unsigned>(id) - 1;
		if (t >= Threads || i >= perThread)
			++errors;
		else
			++seenCount[t * perThread + i];
		if (mirtuDeleteTask(&handle) != MIRTU_SUCCESS)
			++errors;
		--outstanding;
		++collected;
	};
	// A submitter waits while its subqueue is full, and the hardware while
	// the command-out subqueue is: one thread that only collects keeps the
	// two from waiting on each other when every submitter waits.
	std::thread collector([&] {
		while (collected.load() < Threads * perThread && errors.load() == 0)
			collectOne();
	});
	std::vector<std::thread> threads;
	for (unsigned t = 0; t < Threads; ++t) {
		threads.emplace_back([&, t] {
			for (unsigned i = 0; i < perThread; ++i) {
				while (outstanding.load() >= InFlight)
					collectOne();
				mirtu_task_handle handle = nullptr;
				if (mirtuCreateTask((uint64_t(t) << 32) | (i + 1), _accs[(t + i) % 2], 0, MIRTU_COMPUTE_ENABLE,
						&handle) != MIRTU_SUCCESS) {
					++errors;
					continue;
				}
				// 3 or 5 words: the subqueue's end falls anywhere in a command.
				if (i % 2 == 1)
					mirtuAddArg(0, 0, i, handle);
				++outstanding;
				if (mirtuSubmitTask(handle) != MIRTU_SUCCESS)
					++errors;
				collectOne();
			}
			while (collected.load() < Threads * perThread && errors.load() == 0)
				collectOne();
		});
	}
	for (std::thread &thread : threads)
		thread.join();
	collector.join();
	EXPECT_EQ(errors.load(), 0u);
	EXPECT_EQ(collected.load(), Threads * perThread);
	unsigned wrong = 0;
	for (const auto &count : seenCount)
		wrong += count.load() != 1;
	EXPECT_EQ(wrong, 0u) << "commands completed other than once";
	_board._model->stop();
	EXPECT_EQ(_board._model->consumed(0) + _board._model->consumed(1), Threads * perThread);
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
}

// The sample's kernel end to end: 10,000 tasks over DMA buffers on two
// accelerators from four threads, each result checked by whichever thread
// collects it.
TEST_F(MirtuStress, TenThousandVecdotTasksFromFourThreads)
{
	init(board({{2, VecdotType, 300000, "vecdotExample"}}), true);
	constexpr unsigned Threads = 4, Slots = 64, SlotBytes = 512, N = 32;
	const unsigned perThread = 10000 / Threads / Scale;
	std::vector<mirtu_mem_handle> buffers(Threads);
	std::vector<uint64_t> bases(Threads);
	for (unsigned t = 0; t < Threads; ++t) {
		ASSERT_EQ(mirtuMalloc(0, Slots * SlotBytes, &buffers[t]), MIRTU_SUCCESS);
		ASSERT_EQ(mirtuGetAccAddress(buffers[t], &bases[t]), MIRTU_SUCCESS);
	}
	std::vector<std::atomic<bool>> busy(Threads * Slots);
	std::atomic<unsigned> collected{0}, wrong{0}, errors{0};
	auto expected = [](unsigned task) { return 2.0f * static_cast<float>(N * (task % 13) + N * (N - 1) / 2); };
	auto collectOne = [&] {
		mirtu_task_handle handle = nullptr;
		mirtu_task_id id = 0;
		const mirtu_stat status = mirtuTryGetFinishedTask(&handle, &id);
		if (status == MIRTU_PENDING)
			return;
		if (status != MIRTU_SUCCESS) {
			++errors;
			return;
		}
		const unsigned t = static_cast<unsigned>(id >> 48), slot = static_cast<unsigned>(id >> 32) & 0xFFFF;
		const unsigned task = static_cast<unsigned>(id) - 1;
		float result = 0;
		mirtuMemcpy(buffers[t], slot * SlotBytes + 2 * N * sizeof(float), sizeof(result), &result, MIRTU_ACC_TO_HOST);
		if (result != expected(task))
			++wrong;
		mirtuDeleteTask(&handle);
		// Release: the slot's reader is done before its owner writes it again.
		busy[t * Slots + slot].store(false, std::memory_order_release);
		++collected;
	};
	std::thread collector([&] {
		while (collected.load() < Threads * perThread && errors.load() == 0)
			collectOne();
	});
	std::vector<std::thread> threads;
	for (unsigned t = 0; t < Threads; ++t) {
		threads.emplace_back([&, t] {
			for (unsigned task = 0; task < perThread; ++task) {
				const unsigned slot = task % Slots;
				// Acquire: pairs with the release of the thread that collected it.
				while (busy[t * Slots + slot].load(std::memory_order_acquire))
					collectOne();
				busy[t * Slots + slot].store(true, std::memory_order_relaxed);
				float inputs[2 * N + 1];
				for (unsigned i = 0; i < N; ++i) {
					inputs[i] = static_cast<float>(task % 13 + i);
					inputs[N + i] = 2.0f;
				}
				inputs[2 * N] = 0.0f;
				const size_t offset = slot * SlotBytes;
				mirtuMemcpy(buffers[t], offset, sizeof(inputs), inputs, MIRTU_HOST_TO_ACC);
				mirtu_task_handle handle = nullptr;
				const mirtu_task_id id = (uint64_t(t) << 48) | (uint64_t(slot) << 32) | (task + 1);
				if (mirtuCreateTask(id, _accs[(t + task) % 2], 0, MIRTU_COMPUTE_ENABLE, &handle) != MIRTU_SUCCESS) {
					++errors;
					continue;
				}
				const mirtu_arg_val args[3] = {bases[t] + offset, bases[t] + offset + N * sizeof(float),
					bases[t] + offset + 2 * N * sizeof(float)};
				mirtuAddArgs(3, 0, args, handle);
				if (mirtuSubmitTask(handle) != MIRTU_SUCCESS)
					++errors;
				collectOne();
			}
			while (collected.load() < Threads * perThread && errors.load() == 0)
				collectOne();
		});
	}
	for (std::thread &thread : threads)
		thread.join();
	collector.join();
	EXPECT_EQ(errors.load(), 0u);
	EXPECT_EQ(collected.load(), Threads * perThread);
	EXPECT_EQ(wrong.load(), 0u) << "results differ from the sample's arithmetic";
	_board._model->stop();
	EXPECT_EQ(_board._model->kernelFaults(), 0u);
	EXPECT_GT(_board._model->kernelRuns(0), 0u);
	EXPECT_GT(_board._model->kernelRuns(1), 0u);
	for (mirtu_mem_handle buffer : buffers)
		EXPECT_EQ(mirtuFree(buffer), MIRTU_SUCCESS);
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
	EXPECT_EQ(_board._fpga->liveDmaBuffers(), 0u);
}

// A second mirtuInit that came while a first was still working used to
// answer success at once.  Interleaving: thread A takes the count from 0 to
// 1 and starts; thread B sees 1 and returns MIRTU_SUCCESS; A's allocation of
// the command block fails, A tears everything down and takes the count back
// to 0.  B then uses a library that is not there.  B must wait for A and
// then do the work itself.
TEST_F(MirtuStress, SecondInitWaitsForTheFirstOnesResult)
{
	_board = attachBoard(smallBoard());
	const unsigned rounds = 100 / Scale;
	for (unsigned round = 0; round < rounds; ++round) {
		Board::get().plan(Fault{Operation::Allocate, "", 5, ENOMEM});
		mirtu_stat results[2];
		size_t accelerators[2] = {0, 0};
		{
			fpga_test::StderrWrites quiet;
			// Only a thread whose init succeeded may use the library.
			auto initialise = [&](int i) {
				results[i] = mirtuInit();
				if (results[i] == MIRTU_SUCCESS)
					mirtuGetNumAccs(0, &accelerators[i]);
			};
			std::thread a(initialise, 0), b(initialise, 1);
			a.join();
			b.join();
		}
		const unsigned successes = (results[0] == MIRTU_SUCCESS) + (results[1] == MIRTU_SUCCESS);
		ASSERT_EQ(successes, 1u) << "round " << round;
		for (int i = 0; i < 2; ++i) {
			if (results[i] == MIRTU_SUCCESS) {
				EXPECT_EQ(accelerators[i], 3u) << "a successful init without a library";
			} else {
				EXPECT_EQ(results[i], MIRTU_ENOMEM);
			}
		}
		ASSERT_EQ(mirtuFini(), MIRTU_SUCCESS);
		fpga_test::StderrWrites quiet;
		ASSERT_EQ(mirtuFini(), MIRTU_ERROR);
	}
}

// Two threads take spawn-out entries while the test, as the hardware, keeps
// writing them into a queue that wraps many times: every entry is taken by
// exactly one thread, whole, and comes back to the writer empty.
TEST_F(MirtuStress, TwoTakersGetDistinctWholeEntries)
{
	constexpr uint32_t Length = 40;
	init(smallBoard().feature(BIT_FEATURE_SPAWN_Q).spawnIn(SpawnIn, 12).spawnOut(SpawnOut, Length), false);
	uint64_t *queue = reinterpret_cast<uint64_t *>(_board._fpga->fpgaMemory(SpawnOut, 8 * Length));
	const uint64_t entries = 20000 / Scale;
	std::atomic<uint64_t> count{0};
	std::vector<std::vector<uint64_t>> taken(2);
	std::atomic<unsigned> broken{0};
	auto taker = [&](int me) {
		mirtu_newtask *task = nullptr;
		while (count.load(std::memory_order_relaxed) < entries) {
			if (mirtuTryGetNewTask(&task) != MIRTU_SUCCESS)
				continue;
			count.fetch_add(1, std::memory_order_relaxed);
			taken[me].push_back(task->taskId);
			// Every word of an entry carries its id.
			bool whole = task->parentId == task->taskId && task->typeInfo == task->taskId
				&& task->numArgs == task->taskId % 5;
			for (size_t i = 0; i < task->numArgs; ++i)
				whole = whole && task->args[i] == task->taskId;
			if (!whole)
				broken.fetch_add(1, std::memory_order_relaxed);
		}
		free(task);
	};
	std::thread a(taker, 0), b(taker, 1);
	uint32_t index = 0, used = 0;
	// The entries written and not yet given back, oldest first.
	std::deque<std::pair<uint32_t, uint32_t>> outstanding;
	for (uint64_t id = 1; id <= entries; ++id) {
		const uint32_t args = static_cast<uint32_t>(id % 5), length = 4 + args;
		while (Length - used < length) {
			const uint64_t header = ringLoad64(&queue[outstanding.front().first]);
			if ((header >> 56) != HWQ_VALID_EMPTY)
				continue;
			used -= outstanding.front().second;
			outstanding.pop_front();
		}
		ringFullBarrier();
		ringStore64(&queue[(index + 1) % Length], id);
		ringStore64(&queue[(index + 2) % Length], id);
		ringStore64(&queue[(index + 3) % Length], id);
		for (uint32_t i = 0; i < args; ++i)
			ringStore64(&queue[(index + 4 + i) % Length], id);
		ringFullBarrier();
		ringStore64(&queue[index], uint64_t(args) << 8 | uint64_t(HWQ_VALID_COMPLETE) << 56);
		outstanding.emplace_back(index, length);
		used += length;
		index = (index + length) % Length;
	}
	a.join();
	b.join();
	EXPECT_EQ(broken.load(), 0u);
	std::vector<uint64_t> all(taken[0]);
	all.insert(all.end(), taken[1].begin(), taken[1].end());
	std::sort(all.begin(), all.end());
	ASSERT_EQ(all.size(), entries);
	for (uint64_t i = 0; i < entries; ++i)
		ASSERT_EQ(all[i], i + 1) << "every entry once";
	EXPECT_EQ(mirtuFini(), MIRTU_SUCCESS);
}

} // namespace
