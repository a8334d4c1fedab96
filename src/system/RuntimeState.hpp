#ifndef KORDO_RUNTIME_STATE_HPP
#define KORDO_RUNTIME_STATE_HPP

#include <atomic>

// Where the runtime is in its one life per process, and the fatal errors of
// the C interface's misuse that depend on it.
//
// kordo_preinit, kordo_init and kordo_shutdown each move the state on with
// one compare-and-exchange, so a repeated or out-of-order call is refused
// even when two threads race for it:
//
//   not_started -> preinitializing -> preinitialized -> initialized
//     -> shutting_down -> shut_down
//
// The other entry points look at the state only where the check costs
// nothing on the task path: on a slow path that has already gone wrong (no
// current task, no hardware for the task's device) to say why, and on the
// entry points that threads outside the runtime call (spawning, unblocking,
// fulfilling events), which must not reach services that are down.  Those
// reads are relaxed: the state is a diagnosis, not a hand-over.  A thread
// that calls legitimately was itself ordered after the start-up by the
// program (it made the call after kordo_library_mode_init returned, or runs
// code the runtime started); a call that races with kordo_shutdown is wrong
// either way and is refused as far as it is seen.
namespace RuntimeState {
	enum state_t : int {
		not_started = 0,
		preinitializing,
		preinitialized,
		initialized,
		shutting_down,
		shut_down
	};

	//! Written only by advance, by the start-up and shutdown calls.
	extern std::atomic<int> _state;

	//! Moves the state from expected to next; false, changing nothing, when
	//! it was in any other state.
	inline bool advance(state_t expected, state_t next)
	{
		int current = expected;
		return _state.compare_exchange_strong(current, next, std::memory_order_seq_cst);
	}

	inline state_t get()
	{
		return (state_t) _state.load(std::memory_order_relaxed);
	}

	//! Whether the runtime's services are up in state: from the end of
	//! kordo_preinit to the call of kordo_shutdown, and before kordo_preinit
	//! has finished once the scheduler is (how far a start-up has gone, and
	//! how the unit tests bring the pieces they need up without it).
	bool isUp(int state);

	inline bool isUp()
	{
		return isUp(_state.load(std::memory_order_relaxed));
	}

	//! Fatal: function was called while the runtime was in none of the
	//! states it allows ("before the runtime was started", "after
	//! kordo_shutdown").
	[[noreturn]] __attribute__((cold, noinline)) void failNotRunning(const char *function);

	//! Fatal: function, which must be called from a task, was called by a
	//! thread that runs none (one the runtime did not create); says so, or
	//! that the runtime was not running at the time.
	[[noreturn]] __attribute__((cold, noinline)) void failOutsideTask(const char *function);

	//! For the entry points that any thread may call: fatal unless the
	//! runtime is up, from the end of kordo_preinit (or, before it, from the
	//! scheduler's creation) to the call of kordo_shutdown.  During the
	//! shutdown only the runtime's own workers pass: the tasks and services
	//! that still run may spawn and unblock.
	void checkUsableSlow(const char *function, int state);

	inline void checkUsable(const char *function)
	{
		const int state = _state.load(std::memory_order_relaxed);
		if (__builtin_expect(state != preinitialized && state != initialized, 0))
			checkUsableSlow(function, state);
	}
}

#endif // KORDO_RUNTIME_STATE_HPP
