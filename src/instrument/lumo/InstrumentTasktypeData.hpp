#ifndef KORDO_INSTRUMENT_LUMO_TASKTYPE_DATA_HPP
#define KORDO_INSTRUMENT_LUMO_TASKTYPE_DATA_HPP

#include <atomic>
#include <cstdint>

#include "lowlevel/SpinWait.hpp"

namespace Instrument {
	//! The trace id of one task type, kept in the registry's record of the
	//! type.  0 until the type is declared ("6Yc"); ids come from one
	//! process-wide counter, from 1.
	//!
	//! Declaring a type once, whichever threads get there first.  A type is
	//! declared by preinitFinished, by the registration of a spawned
	//! function's type, or by the creation of the type's first task, and
	//! these may run at the same time on several threads.  The id moves
	//!
	//!     0 --(CAS, one thread)--> _declaring --(store)--> id
	//!
	//! The thread whose compare-and-swap moves it from 0 takes a new id,
	//! writes the "6Yc" and only then publishes the id (release).  A task
	//! creator that finds _declaring waits until the id appears (acquire),
	//! so its "6Tc" is emitted after the "6Yc" in clock order: the clock is
	//! one process-wide monotonic clock, read after that load.  The state
	//! never goes back, so a waiter cannot miss it, and the wait lasts one
	//! event's emission.  Callers that must not wait (preinitFinished holds
	//! the registry's lock) leave a type that another thread is declaring to
	//! that thread.
	struct TasktypeInstrument {
		//! While a thread declares the type; never an id (the counter would
		//! need 2^32 - 1 types to reach it).
		static constexpr uint32_t _declaring = UINT32_MAX;

		//! Process-wide: the id the next declared type gets.
		static inline std::atomic<uint32_t> _nextTaskTypeId{1};

		//! 0, _declaring or the id; see above.
		std::atomic<uint32_t> _taskTypeId;

		TasktypeInstrument() :
			_taskTypeId(0)
		{
		}

		//! The registry copies a fresh record into its map before any other
		//! thread can reach it, so a relaxed load suffices.
		TasktypeInstrument(TasktypeInstrument const &other) :
			_taskTypeId(other._taskTypeId.load(std::memory_order_relaxed))
		{
		}

		TasktypeInstrument &operator=(TasktypeInstrument const &other)
		{
			_taskTypeId.store(other._taskTypeId.load(std::memory_order_relaxed), std::memory_order_relaxed);
			return *this;
		}

		//! The id, 0 when undeclared, _declaring while being declared.
		//! Acquire: pairs with the release that published the id, which
		//! came after its "6Yc".
		uint32_t getTaskTypeId() const
		{
			return _taskTypeId.load(std::memory_order_acquire);
		}

		//! Declares the type unless it is declared: the one caller that
		//! claims it runs declare(id) with a new id, then publishes the id.
		//! With wait, a caller that finds the type being declared returns
		//! its id once published; without, it returns 0 at once.  declare
		//! must not declare this type again.
		template <typename Declare>
		uint32_t declareOnce(Declare declare, bool wait)
		{
			uint32_t id = getTaskTypeId();
			if (id != 0 && id != _declaring)
				return id;
			uint32_t expected = 0;
			// Acquire on failure: pairs with the publishing release when
			// the id is already there.
			if (_taskTypeId.compare_exchange_strong(expected, _declaring,
					std::memory_order_acquire, std::memory_order_acquire)) {
				id = _nextTaskTypeId.fetch_add(1, std::memory_order_relaxed);
				declare(id);
				// Pairs with the acquire loads of the waiters.
				_taskTypeId.store(id, std::memory_order_release);
				return id;
			}
			if (!wait)
				return (expected == _declaring) ? 0 : expected;
			while ((id = getTaskTypeId()) == _declaring)
				spinWait();
			spinWaitRelease();
			return id;
		}

		bool operator==(TasktypeInstrument const &other) const
		{
			return getTaskTypeId() == other.getTaskTypeId();
		}
	};
}

#endif // KORDO_INSTRUMENT_LUMO_TASKTYPE_DATA_HPP
