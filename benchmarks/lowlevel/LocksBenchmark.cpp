#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "lowlevel/PaddedSpinLock.hpp"
#include "lowlevel/PaddedTicketSpinLock.hpp"
#include "lowlevel/RWSpinLock.hpp"
#include "lowlevel/SpinLock.hpp"
#include "lowlevel/TicketArraySpinLock.hpp"
#include "lowlevel/TicketSpinLock.hpp"

// Lock/unlock pairs per second for each lock kind: one thread (uncontended)
// and several threads on one lock (contended), with an empty critical
// section that touches one shared counter.

namespace {
	template <typename LOCK>
	struct Shared {
		static LOCK *lock;
		static uint64_t counter;
	};

	template <typename LOCK>
	LOCK *Shared<LOCK>::lock = nullptr;
	template <typename LOCK>
	uint64_t Shared<LOCK>::counter = 0;

	template <typename LOCK>
	LOCK *makeLock()
	{
		return new LOCK();
	}

	template <>
	TicketArraySpinLock *makeLock<TicketArraySpinLock>()
	{
		// One slot per possible contender of the largest run.
		return new TicketArraySpinLock(16);
	}

	template <typename LOCK>
	void lockUnlock(benchmark::State &state)
	{
		if (state.thread_index() == 0) {
			Shared<LOCK>::lock = makeLock<LOCK>();
			Shared<LOCK>::counter = 0;
		}
		// The loop's start and end are barriers of all threads, so the lock
		// exists before anyone uses it and outlives every user.
		for (auto _ : state) {
			Shared<LOCK>::lock->lock();
			Shared<LOCK>::counter++;
			Shared<LOCK>::lock->unlock();
		}
		// Items are lock/unlock pairs, summed over the threads.
		state.SetItemsProcessed(state.iterations());
		if (state.thread_index() == 0) {
			delete Shared<LOCK>::lock;
			Shared<LOCK>::lock = nullptr;
		}
	}

	typedef PaddedSpinLock<64> PaddedSpinLock64;
	typedef TicketSpinLock<int> TicketSpinLockInt;
	typedef TicketSpinLock<unsigned short> TicketSpinLock16;
	typedef PaddedTicketSpinLock<int, 64> PaddedTicketSpinLockInt;
	typedef PaddedTicketSpinLock<unsigned short, 64> PaddedTicketSpinLock16;
}

#define LOCK_BENCHMARK(LOCK) \
	BENCHMARK_TEMPLATE(lockUnlock, LOCK)->ThreadRange(1, 8)->UseRealTime()

LOCK_BENCHMARK(SpinLock);
LOCK_BENCHMARK(PaddedSpinLock64);
LOCK_BENCHMARK(TicketSpinLockInt);
LOCK_BENCHMARK(TicketSpinLock16);
LOCK_BENCHMARK(PaddedTicketSpinLockInt);
LOCK_BENCHMARK(PaddedTicketSpinLock16);
LOCK_BENCHMARK(TicketArraySpinLock);
// The writer side, through the standard names.
LOCK_BENCHMARK(RWSpinLock);
