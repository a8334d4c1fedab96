#ifndef KORDO_COMMUTATIVE_SCOREBOARD_HPP
#define KORDO_COMMUTATIVE_SCOREBOARD_HPP

#include "CPUDependencyData.hpp"
#include "lowlevel/PaddedTicketSpinLock.hpp"

class Task;

// Stand-in until the commutative scoreboard lands, with its interface: a
// task whose strong commutative accesses are all satisfied runs only once it
// holds every one of their regions exclusively.  It keeps the held regions
// and the waiting tasks in two plain lists, which is slow for many
// commutative tasks but exact.
//
// Every call is made with _lock held, and _lock is taken with no task lock
// held; evaluating a task takes its access lock inside _lock.
struct CommutativeScoreboard {
	typedef PaddedTicketSpinLock<unsigned short, 64> lock_t;

	static lock_t _lock;

	//! True when task acquired the regions of all its strong commutative
	//! accesses; otherwise the scoreboard keeps it and makes it ready (in
	//! _satisfiedOriginators) when the regions it needs are released.
	static bool addAndEvaluateTask(Task *task, CPUDependencyData &hpDependencyData);

	//! Gives back every region of _releasedCommutativeRegions and
	//! re-evaluates the waiting tasks in arrival order.
	static void processReleasedCommutativeRegions(CPUDependencyData &hpDependencyData);

	//! Whether nothing is held and nobody waits (for tests).
	static bool empty();
};

#endif // KORDO_COMMUTATIVE_SCOREBOARD_HPP
