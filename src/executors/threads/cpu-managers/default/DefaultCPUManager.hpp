#ifndef KORDO_DEFAULT_CPU_MANAGER_HPP
#define KORDO_DEFAULT_CPU_MANAGER_HPP

#include <atomic>
#include <cstddef>

#include <boost/dynamic_bitset.hpp>

#include "executors/threads/CPUManagerInterface.hpp"
#include "lowlevel/MultiConditionVariable.hpp"
#include "lowlevel/SpinLock.hpp"
#include "support/config/ConfigVariableSet.hpp"

// The default CPU manager and its idle set.
//
// The idle set holds one bit per virtual CPU id: set means the CPU is free
// (its worker parked by the idle policy, or given back by a worker leaving at
// shutdown) and may be handed out.  _idleCPUsLock guards the bits; changes
// of _numIdleCPUs are made under it too, but the count is read without it
// by a request for CPUs that finds it zero.  A CPU goes idle only while some
// thread serves the scheduler: the worker raises the count and then reads
// the scheduler's serving flag, both sequentially consistent, and undoes
// the rise when nobody serves; the server clears the flag and then reads
// the count, both sequentially consistent, after serving.  Of the two, one
// sees the other's write: either the server sees the count risen and takes
// the lock (behind which the worker has marked its CPU or undone the rise),
// or the worker sees that nobody serves and does not park.  So no ready task
// is left without a CPU that will look for it.  Tracking points for CPUs
// becoming active run after the lock is released; nothing else is taken
// inside it.
class DefaultCPUManager : public CPUManagerInterface {
	boost::dynamic_bitset<> _idleCPUs;
	SpinLock _idleCPUsLock;
	std::atomic<size_t> _numIdleCPUs;
	ConfigVariableSet<unsigned int> _spongeModeCPUs;
	MultiConditionVariable _spongeModeCondVar;

public:
	DefaultCPUManager();

	void preinitialize() override;
	void initialize() override;
	void shutdownPhase1() override;
	void shutdownPhase2() override;

	void executeCPUManagerPolicy(ComputePlace *cpu, CPUManagerPolicyHint hint, size_t numRequested = 0) override;

	CPU *getCPU(size_t systemCPUId) const override;

	CPU *getUnusedCPU() override
	{
		return getIdleCPU();
	}

	CPU *getShutdownCPU() override
	{
		return getIdleCPU();
	}

	//! Marks cpu free for the shutdown of the workers.  A CPU already free
	//! stays counted once.
	void addShutdownCPU(CPU *cpu) override;

	void forcefullyResumeFirstCPU() override;

	bool isSpongeCPU(CPU *cpu) const override;

	//! Blocks until the first shutdown phase releases the sponge CPUs.
	void enterSpongeMode(CPU *cpu) override;

	CPU::activation_status_t checkCPUStatusTransitions(WorkerThread *thread) override;

	void checkIfMustReturnCPU(WorkerThread *) override
	{
	}

	bool acceptsWork(CPU *cpu) override;
	bool enable(size_t systemCPUId) override;
	bool disable(size_t systemCPUId) override;

	//! Marks cpu idle when some thread serves the scheduler; false (and no
	//! change) otherwise.
	bool cpuBecomesIdle(CPU *cpu);

	//! Takes the idle CPU with the lowest virtual id, or null.
	CPU *getIdleCPU();

	//! Takes up to numCPUs idle CPUs, lowest virtual id first, into idleCPUs;
	//! returns how many.
	size_t getIdleCPUs(size_t numCPUs, CPU **idleCPUs);

	//! Whether some CPU is idle, without the lock; the same sequentially
	//! consistent read of the count that getIdleCPUs starts with (see the
	//! class comment), for a request to skip its set-up when none is.
	inline bool anyIdleCPUs() const
	{
		return _numIdleCPUs.load(std::memory_order_seq_cst) != 0;
	}

	//! Number of idle CPUs (a snapshot).
	size_t getNumIdleCPUs();
};

#endif // KORDO_DEFAULT_CPU_MANAGER_HPP
