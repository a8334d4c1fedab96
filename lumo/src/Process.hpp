#ifndef LUMO_PROCESS_HPP
#define LUMO_PROCESS_HPP

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "lumo.h"

namespace lumo {

// Every path buffer of the trace tree holds this many bytes, terminator
// included.
constexpr size_t pathMax = 4096;

enum ProcessState : int {
	process_uninitialized = 0,
	process_initializing = 1,
	process_ready = 2,
	process_finished = 3
};

// The process record.  Its only shared mutable datum is the state: every
// other field is written by lumo_proc_init before it publishes the ready
// state (seq_cst store) and only read after a seq_cst load that saw it, so
// the fields need no synchronisation of their own.
struct Process {
	// Final process directory under the trace root (temporary mode only).
	char finalDir[pathMax];
	// Where threads write: the final directory unless a temporary one is used.
	char workDir[pathMax];
	// Temporary loom directory and temporary root (temporary mode only).
	char tmpLoomDir[pathMax];
	char tmpRoot[pathMax];
	// Set when $LUMO_TMPDIR was given: threads move their files when they end.
	int moveToFinal;
	// Descriptors of the directories above: threads create theirs relative to
	// them, so no link planted under a root is ever followed.  They stay open
	// for the life of the process: a thread still starting while the process
	// ends must never meet a number that now names something else.
	int finalDirFd;
	int workDirFd;
	int tmpLoomDirFd;
	int tmpRootFd;
	int32_t appId;
	int32_t pid;
	char loom[LUMO_MAX_HOSTNAME];
	std::atomic<int> state;
};

extern Process rproc;

// True once lumo_proc_init has finished and lumo_proc_fini has not run.
inline bool processReady()
{
	// Pairs with the seq_cst store of the ready state in lumo_proc_init.
	return rproc.state.load(std::memory_order_seq_cst) == process_ready;
}

// Reads the process clock, aborting when the clock cannot be read.
uint64_t clockNow();

} // namespace lumo

#endif // LUMO_PROCESS_HPP
