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
// and after the second it parks itself in its domain's idle list.  Statuses
// 5 to 10 are never entered.
//
// Who runs on the CPU is decided by a token beside the status, the CPU's
// vacancy flag: whoever turns it from true to false (exchange) holds the CPU
// and must bring a worker to the top of the CPU's transitions.  The holder is
// the worker on the CPU (running, or resumed and on its way), or the enable
// that is about to resume one.  The status alone cannot tell: disabled means
// both "its worker parked" and, after enabling -> disabled, "the worker
// resumed for it has not arrived yet"; an enable that resumed a worker in the
// second case put two workers on the CPU, sharing its per-CPU state.  So:
//  - a worker that finds its CPU disabled gives the token back (store true)
//    and re-reads the status; still disabled, it parks.  Otherwise an enable
//    came in between, and the worker races it for the token: if the worker
//    wins it stays and applies the transitions again, else it parks and the
//    enable resumes somebody.
//  - an enable that moves disabled -> enabling resumes a worker only if it
//    takes the token; if not, the holder has yet to read the status and will
//    see enabling.
//  - shutdown frees a disabled CPU for parked workers only if it takes the
//    token; otherwise the holder leaves through it and frees it.
// No lost wake-up: the worker's give-back precedes its status read and the
// enable's CAS precedes its exchange, so in the total order either the
// worker reads enabling (and one of the two takes the token) or the enable's
// exchange finds the token given back.  Passing the token orders the last
// holder's writes to the CPU before the next one's: the give-back store
// (release) pairs with the exchange (acquire) that takes it, and the resume
// that follows hands over the CPU through the worker's mailbox.
class DefaultCPUActivation {
public:
	//! Whether the scheduler may give cpu work: enabled or enabling.
	static bool acceptsWork(CPU *cpu);

	//! Lets the CPU with that OS number run tasks again, resuming a parked
	//! worker (or creating one) when the CPU has no worker.  Any thread.
	//! False when the CPU is shut down, and for a number that has no CPU of
	//! the process (then nothing changes).
	static bool enable(size_t systemCPUId);

	//! Asks the CPU with that OS number to stop running tasks; its worker
	//! parks the next time it applies transitions.  False when the CPU is
	//! shut down or the number has no CPU of the process.
	static bool disable(size_t systemCPUId);

	//! Applies the pending transitions of the calling worker's CPU, parking
	//! the worker while its CPU is disabled.  Returns enabled_status or
	//! shutdown_status.
	static CPU::activation_status_t checkCPUStatusTransitions(WorkerThread *currentThread);

	//! Moves cpu to its final status.  A disabled CPU that no worker holds
	//! is handed to the CPU manager as free, so that shutdown can resume a
	//! parked worker on it.
	static void shutdownCPU(CPU *cpu);

	//! Takes the CPU's token for a worker the caller is about to resume on
	//! it (the CPU manager, for the first worker of each CPU).  True if no
	//! worker held the CPU; false leaves it to the worker that holds it.
	static bool claimVacancy(CPU *cpu);
};

#endif // KORDO_DEFAULT_CPU_ACTIVATION_HPP
