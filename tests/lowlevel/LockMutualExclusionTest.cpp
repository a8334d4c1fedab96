#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "lowlevel/PaddedSpinLock.hpp"
#include "lowlevel/PaddedTicketSpinLock.hpp"
#include "lowlevel/RWSpinLock.hpp"
#include "lowlevel/SpinLock.hpp"
#include "lowlevel/TicketArraySpinLock.hpp"
#include "lowlevel/TicketSpinLock.hpp"

// Every lock kind under contention: a non-atomic read-modify-write inside the
// critical section must never be lost, and no two threads may be inside at
// once.  Under ThreadSanitizer a lock without proper acquire/release also
// shows up as a data race on the counter.

namespace {
	//! Runs one critical section under a lock of some kind, through
	//! std::lock_guard where the kind is meant to be used that way.
	class AnyLock {
	public:
		virtual ~AnyLock() = default;
		virtual void critical(const std::function<void()> &section) = 0;
	};

	template <typename LOCK>
	class GuardedLock : public AnyLock {
		LOCK _lock;

	public:
		template <typename... ARGS>
		GuardedLock(ARGS... args) : _lock(args...)
		{
		}

		void critical(const std::function<void()> &section) override
		{
			std::lock_guard<LOCK> guard(_lock);
			section();
		}
	};

	class RWWriterLock : public AnyLock {
		RWSpinLock _lock;

	public:
		void critical(const std::function<void()> &section) override
		{
			_lock.writeLock();
			section();
			_lock.writeUnlock();
		}
	};

	struct LockKind {
		const char *name;
		std::function<std::unique_ptr<AnyLock>()> make;
		int iterationsPerThread;
		//! Acquisitions one or two threads make between them, when more than
		//! iterationsPerThread each (0: no such total).  Two threads are
		//! enough to hand a ticket over its wrap; with more, each of these
		//! hand-overs can wait for a preempted ticket holder on a busy
		//! machine, and tens of thousands of them took minutes.
		int totalHandOvers = 0;
		//! Hands the lock over in arrival order.
		bool fifo = false;

		int iterationsFor(int threads) const
		{
			// More threads than CPUs: a FIFO lock's every hand-over waits for
			// the next thread in line to get a CPU again (8 threads on a
			// test's lane of 4 under ThreadSanitizer took two minutes for one
			// lock).  A tenth still hands it over hundreds of times between
			// preempted threads.
			if (fifo && threads > processCPUs())
				return iterationsPerThread / 10;
			if (threads > 2)
				return iterationsPerThread;
			return std::max(iterationsPerThread, (totalHandOvers + threads - 1) / threads);
		}

		static int processCPUs()
		{
			cpu_set_t set;
			CPU_ZERO(&set);
			if (sched_getaffinity(0, sizeof(set), &set) != 0)
				return (int) std::thread::hardware_concurrency();
			return CPU_COUNT(&set);
		}
	};

	template <typename LOCK, typename... ARGS>
	LockKind kind(const char *name, int iterations, ARGS... args)
	{
		return {name, [=] { return std::unique_ptr<AnyLock>(new GuardedLock<LOCK>(args...)); }, iterations};
	}

	LockKind inArrivalOrder(LockKind kind)
	{
		kind.fifo = true;
		return kind;
	}

	// Enough hand-overs to expose a lost increment; more only slows the
	// FIFO locks, whose every hand-over waits for a preempted ticket holder
	// when the machine is busy.
	const int Iterations = 2000;

	LockKind wrapping(LockKind kind)
	{
		kind.totalHandOvers = 65536 + 4 * 1024;
		return kind;
	}

	std::vector<LockKind> lockKinds()
	{
		return {
			kind<SpinLock>("SpinLock", Iterations),
			kind<PaddedSpinLock<64>>("PaddedSpinLock", Iterations),
			inArrivalOrder(kind<TicketSpinLock<int>>("TicketSpinLockInt", Iterations)),
			// Enough hand-overs for the 16-bit tickets to wrap at every
			// thread count, and no more: each thread of eight making all of
			// them took minutes on a loaded machine.
			inArrivalOrder(wrapping(kind<TicketSpinLock<unsigned short>>("TicketSpinLock16", Iterations))),
			inArrivalOrder(kind<PaddedTicketSpinLock<int, 64>>("PaddedTicketSpinLockInt", Iterations)),
			inArrivalOrder(wrapping(kind<PaddedTicketSpinLock<unsigned short, 64>>("PaddedTicketSpinLock16", Iterations))),
			inArrivalOrder(kind<TicketArraySpinLock>("TicketArraySpinLock1", Iterations, size_t(1))),
			inArrivalOrder(kind<TicketArraySpinLock>("TicketArraySpinLock3", Iterations, size_t(3))),
			inArrivalOrder(kind<TicketArraySpinLock>("TicketArraySpinLock16", Iterations, size_t(16))),
			kind<RWSpinLock>("RWSpinLockGuard", Iterations),
			{"RWSpinLockWriter", [] { return std::unique_ptr<AnyLock>(new RWWriterLock()); }, Iterations},
		};
	}

	class LockMutualExclusionTest : public testing::TestWithParam<std::tuple<LockKind, int>> {
	};
}

TEST_P(LockMutualExclusionTest, NoUpdateIsLostAndNobodyOverlaps)
{
	const LockKind &lockKind = std::get<0>(GetParam());
	const int threads = std::get<1>(GetParam());
	const int iterations = lockKind.iterationsFor(threads);
	std::unique_ptr<AnyLock> lock = lockKind.make();

	uint64_t counter = 0;
	std::atomic<int> inside(0);
	std::atomic<int> overlaps(0);
	std::atomic<bool> go(false);

	std::vector<std::thread> workers;
	for (int t = 0; t < threads; t++) {
		workers.emplace_back([&] {
			while (!go.load(std::memory_order_acquire))
				std::this_thread::yield();
			for (int i = 0; i < iterations; i++) {
				lock->critical([&] {
					if (inside.fetch_add(1, std::memory_order_relaxed) != 0)
						overlaps.fetch_add(1, std::memory_order_relaxed);
					// A read, a pause and a write: a second thread inside
					// would lose one of the increments.
					const uint64_t value = counter;
					for (int k = 0; k < 8; k++)
						std::atomic_signal_fence(std::memory_order_seq_cst);
					counter = value + 1;
					inside.fetch_sub(1, std::memory_order_relaxed);
				});
			}
		});
	}
	go.store(true, std::memory_order_release);
	for (std::thread &worker : workers)
		worker.join();

	EXPECT_EQ(counter, uint64_t(threads) * iterations);
	EXPECT_EQ(overlaps.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, LockMutualExclusionTest,
	testing::Combine(testing::ValuesIn(lockKinds()), testing::Values(1, 2, 4, 8)),
	[](const testing::TestParamInfo<std::tuple<LockKind, int>> &info) {
		return std::string(std::get<0>(info.param).name) + "_" + std::to_string(std::get<1>(info.param)) + "Threads";
	});
