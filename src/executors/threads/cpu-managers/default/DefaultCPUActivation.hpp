#ifndef KORDO_DEFAULT_CPU_ACTIVATION_HPP
#define KORDO_DEFAULT_CPU_ACTIVATION_HPP

#include <cstddef>

#include "hardware/places/CPU.hpp"

class WorkerThread;

// The activation state machine of a CPU.
//
// Every transition is a sequentially consistent compare-and-swap from a
// status just read, so of two racing transitions exactly one wins and the
// loser re-reads and decides again.  Any thread may enable or disable; only
// the CPU's own worker moves enabling -> enabled and disabling -> disabled,
// and after the second it parks itself in its domain's idle list.  A CPU
// that is disabled has no worker on it, so whoever moves it to enabling
// resumes an idle worker there: no CPU is left enabled without a worker and
// no worker misses a disable (it re-reads the status at the top of each
// iteration of its loop).  Statuses 5 to 10 are never entered.
class DefaultCPUActivation {
public:
	//! Whether the scheduler may give cpu work: enabled or enabling.
	static bool acceptsWork(CPU *cpu);

	//! Lets the CPU with that OS number run tasks again.  False when the CPU
	//! is shut down, and for a number that has no CPU of the process (then
	//! nothing changes).
	static bool enable(size_t systemCPUId);

	//! Asks the CPU with that OS number to stop running tasks; its worker
	//! parks the next time it applies transitions.  False when the CPU is
	//! shut down or the number has no CPU of the process.
	static bool disable(size_t systemCPUId);

	//! Applies the pending transitions of the calling worker's CPU, parking
	//! the worker while its CPU is disabled.  Returns enabled_status or
	//! shutdown_status.
	static CPU::activation_status_t checkCPUStatusTransitions(WorkerThread *currentThread);

	//! Moves cpu to its final status.  A disabled CPU has its worker parked
	//! and is in nobody's hands: it is handed to the CPU manager as free, so
	//! that shutdown can resume a parked worker on it.
	static void shutdownCPU(CPU *cpu);
};

#endif // KORDO_DEFAULT_CPU_ACTIVATION_HPP
