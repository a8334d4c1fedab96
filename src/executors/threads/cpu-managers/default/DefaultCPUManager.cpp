/*
 * Maps the process's CPUs to dense indices, starts one worker on each, and records which CPUs lie
 * idle so that others can take them and resume workers there. preinitialize builds the tables and
 * the policy, initialize then launches the workers, and the two shutdown phases run last, in
 * order. Idle CPUs are kept as a bitset with a matching count; both change under _idleCPUsLock,
 * and a bit's index is the CPU's position in _cpus. Status changes are delegated to
 * DefaultCPUActivation, whose token is separate from the idle bits.
 */
#include <cassert>
#include <cstring>
#include <mutex>

#include <pthread.h>

#include "DefaultCPUActivation.hpp"
#include "DefaultCPUManager.hpp"
#include "executors/threads/ThreadManager.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "hardware/HardwareInfo.hpp"
#include "hardware/hwinfo/HostInfo.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "policies/BusyPolicy.hpp"
#include "policies/HybridPolicy.hpp"
#include "policies/IdlePolicy.hpp"
#include "scheduling/Scheduler.hpp"
#include "system/TrackingPoints.hpp"

// The condition variable is built from the size of the sponge list, so the list must be declared
// before it in the class: members are constructed in declaration order.
DefaultCPUManager::DefaultCPUManager() :
	CPUManagerInterface(),
	_idleCPUs(),
	_idleCPUsLock(),
	_numIdleCPUs(0),
	_spongeModeCPUs("cpumanager.sponge_cpus"),
	_spongeModeCondVar(_spongeModeCPUs.size())
{
}

void DefaultCPUManager::preinitialize()
{
	_finishedCPUInitialization = false;

	CPU_ZERO(&_cpuMask);
	// This reads the calling thread's mask, which from here on decides the CPUs in use, so the
	// caller must not have been bound to fewer CPUs beforehand.
	int rc = pthread_getaffinity_np(pthread_self(), sizeof(cpu_set_t), &_cpuMask);
	FatalErrorHandler::handle(rc, " when retrieving the affinity of the process");

	const size_t numNUMANodes = HardwareInfo::getMemoryPlaceCount(kordo_host_device);
	HostInfo *hostInfo = (HostInfo *) HardwareInfo::getDeviceInfo(kordo_host_device);
	assert(hostInfo != nullptr);
	const std::vector<ComputePlace *> &hostCPUs = hostInfo->getComputePlaces();
	const size_t numCPUs = hostCPUs.size();
	assert(numCPUs > 0);

	const std::string policy = _policyChosen.getValue();
	if (policy == "busy") {
		_cpuManagerPolicy = new BusyPolicy();
		_policyId = BUSY_POLICY;
	} else if (policy == "idle") {
		// The policy receives this manager while _cpus and the id table are not filled yet, so its
		// constructor must not look CPUs up.
		_cpuManagerPolicy = new IdlePolicy(*this, numCPUs);
		_policyId = IDLE_POLICY;
	} else if (policy == "hybrid" || policy == "default") {
		_cpuManagerPolicy = new HybridPolicy(*this, numCPUs);
		_policyId = HYBRID_POLICY;
	} else {
		FatalErrorHandler::fail("Unexistent '", policy, "' CPU Manager Policy");
	}

	size_t maxSystemCPUId = 0;
	for (ComputePlace *place : hostCPUs) {
		CPU *cpu = (CPU *) place;
		if (cpu->getSystemCPUId() > maxSystemCPUId)
			maxSystemCPUId = cpu->getSystemCPUId();
	}
	const size_t tableSize = maxSystemCPUId + 1;

	const size_t numAvailableCPUs = (size_t) CPU_COUNT(&_cpuMask);
	_cpus.assign(numAvailableCPUs, nullptr);
	// Indexed by OS number, with a marker for numbers outside the mask. Example: host CPUs 0 to 7
	// and a mask of {2, 5} give a table of 8 entries where 2 maps to 0 and 5 maps to 1, while
	// _cpus has just 2 entries.
	_systemToVirtualCPUId.assign(tableSize, _noVirtualCPUId);

	size_t virtualCPUId = 0;
	for (ComputePlace *place : hostCPUs) {
		CPU *cpu = (CPU *) place;
		const size_t systemCPUId = cpu->getSystemCPUId();
		if (systemCPUId < CPU_SETSIZE && CPU_ISSET(systemCPUId, &_cpuMask)) {
			assert(virtualCPUId < numAvailableCPUs);
			cpu->setIndex((int) virtualCPUId);
			_cpus[virtualCPUId] = cpu;
			_systemToVirtualCPUId[systemCPUId] = virtualCPUId;
			virtualCPUId++;
		} else {
			cpu->setIndex(-1);
		}
	}
	// Every CPU of the process's set must be a host CPU.
	assert(virtualCPUId == numAvailableCPUs);

	// A sponge CPU's worker never runs a task: with every CPU a sponge no
	// task would ever run, and the program would hang without a word.
	size_t spongeCPUs = 0;
	for (CPU *cpu : _cpus) {
		if (isSpongeCPU(cpu))
			spongeCPUs++;
	}
	FatalErrorHandler::failIf(spongeCPUs == _cpus.size(),
		"Configuration option cpumanager.sponge_cpus covers every CPU of the process (", spongeCPUs,
		" of them): at least one must be left to run tasks");

	_firstCPUId = 0;

	reportInformation(tableSize, numNUMANodes);

	_idleCPUs.resize(numAvailableCPUs);
	_idleCPUs.reset();
	_numIdleCPUs.store(0, std::memory_order_relaxed);

	// This CPU is in neither _cpus nor the id table, so getCPU cannot return it and it never
	// enters the idle set.
	_leaderThreadCPU = new CPU(numCPUs);
}

void DefaultCPUManager::initialize()
{
	for (CPU *cpu : _cpus) {
		assert(cpu != nullptr);
		bool initialized = cpu->initializeIfNeeded();
		assert(initialized);
		(void) initialized;
		// Taken before the worker is resumed, so that a concurrent enable finds the token gone and
		// does not resume a second worker here. The call stands outside the assert because it must
		// also run when asserts are compiled out.
		[[maybe_unused]] bool vacant = DefaultCPUActivation::claimVacancy(cpu);
		assert(vacant);

		WorkerThread *initialThread = ThreadManager::createWorkerThread(cpu);
		assert(initialThread != nullptr);
		initialThread->resume(cpu, true);
	}
	_finishedCPUInitialization.store(true, std::memory_order_release);
}

void DefaultCPUManager::shutdownPhase1()
{
	for (CPU *cpu : _cpus)
		DefaultCPUActivation::shutdownCPU(cpu);
	// Signalled after the statuses change, so a sponge worker woken by it finds its CPU already
	// shut down.
	_spongeModeCondVar.signalAll();
}

void DefaultCPUManager::shutdownPhase2()
{
	delete _leaderThreadCPU;
	_leaderThreadCPU = nullptr;
	delete _cpuManagerPolicy;
	_cpuManagerPolicy = nullptr;
}

void DefaultCPUManager::executeCPUManagerPolicy(ComputePlace *cpu, CPUManagerPolicyHint hint, size_t numRequested)
{
	assert(_cpuManagerPolicy != nullptr);
	_cpuManagerPolicy->execute(cpu, hint, numRequested);
}

CPU *DefaultCPUManager::getCPU(size_t systemCPUId) const
{
	// Numbers past the table and gaps inside it both give null, which enable and disable turn into
	// false.
	if (systemCPUId >= _systemToVirtualCPUId.size())
		return nullptr;
	const size_t virtualCPUId = _systemToVirtualCPUId[systemCPUId];
	if (virtualCPUId == _noVirtualCPUId)
		return nullptr;
	return _cpus[virtualCPUId];
}

bool DefaultCPUManager::isSpongeCPU(CPU *cpu) const
{
	assert(cpu != nullptr);
	// The configured list holds OS numbers, not indices into _cpus.
	return _spongeModeCPUs.contains((unsigned int) cpu->getSystemCPUId());
}

void DefaultCPUManager::enterSpongeMode(CPU *)
{
	_spongeModeCondVar.wait();
}

CPU::activation_status_t DefaultCPUManager::checkCPUStatusTransitions(WorkerThread *thread)
{
	return DefaultCPUActivation::checkCPUStatusTransitions(thread);
}

bool DefaultCPUManager::acceptsWork(CPU *cpu)
{
	return DefaultCPUActivation::acceptsWork(cpu);
}

bool DefaultCPUManager::enable(size_t systemCPUId)
{
	return DefaultCPUActivation::enable(systemCPUId);
}

bool DefaultCPUManager::disable(size_t systemCPUId)
{
	return DefaultCPUActivation::disable(systemCPUId);
}

// True leaves the CPU in the idle set, where another thread may take it at once; false leaves the
// set and the count as they were.
bool DefaultCPUManager::cpuBecomesIdle(CPU *cpu)
{
	assert(cpu != nullptr);
	std::lock_guard<SpinLock> guard(_idleCPUsLock);
	// Sequentially consistent, the rise and the read of the serving flag:
	// they pair with the server's clearing of the flag and its read of the
	// count (see the class comment).
	_numIdleCPUs.fetch_add(1, std::memory_order_seq_cst);
	// With nobody serving, the rise is undone under the same lock: with one CPU already idle the
	// count goes 1, 2, 1 and no bit changes.
	if (!Scheduler::isServingTasks()) {
		_numIdleCPUs.fetch_sub(1, std::memory_order_relaxed);
		return false;
	}

	// Reported before the lock is released, so it precedes the active report of whichever thread
	// takes this CPU.
	TrackingPoints::cpuBecomesIdle(cpu, WorkerThread::getCurrentWorkerThread());
	const size_t index = (size_t) cpu->getIndex();
	assert(index < _idleCPUs.size());
	assert(!_idleCPUs[index]);
	_idleCPUs.set(index);
	assert(_numIdleCPUs.load(std::memory_order_relaxed) <= _cpus.size());
	return true;
}

CPU *DefaultCPUManager::getIdleCPU()
{
	CPU *cpu = nullptr;
	{
		std::lock_guard<SpinLock> guard(_idleCPUsLock);
		const size_t index = _idleCPUs.find_first();
		if (index == boost::dynamic_bitset<>::npos)
			return nullptr;
		// Clearing the bit under the lock gives the CPU to this caller alone.
		_idleCPUs.reset(index);
		assert(_numIdleCPUs.load(std::memory_order_relaxed) > 0);
		_numIdleCPUs.fetch_sub(1, std::memory_order_relaxed);
		cpu = _cpus[index];
	}
	TrackingPoints::cpuBecomesActive(cpu);
	return cpu;
}

// The array needs room for numCPUs entries. With bits 1, 4 and 6 set and 2 requested, it receives
// the CPUs of 1 and 4, bit 6 stays and the count drops from 3 to 1.
size_t DefaultCPUManager::getIdleCPUs(size_t numCPUs, CPU **idleCPUs)
{
	size_t taken = 0;
	// Sequentially consistent: pairs with the rise of a worker that parks
	// (see the class comment).  None idle: nothing to take, no lock.
	if (_numIdleCPUs.load(std::memory_order_seq_cst) == 0)
		return 0;
	{
		std::lock_guard<SpinLock> guard(_idleCPUsLock);
		size_t index = _idleCPUs.find_first();
		while (taken < numCPUs && index != boost::dynamic_bitset<>::npos) {
			_idleCPUs.reset(index);
			idleCPUs[taken++] = _cpus[index];
			// find_next searches strictly after index, so clearing that bit first does not disturb
			// the scan.
			index = _idleCPUs.find_next(index);
		}
		assert(_numIdleCPUs.load(std::memory_order_relaxed) >= taken);
		_numIdleCPUs.fetch_sub(taken, std::memory_order_relaxed);
	}
	for (size_t i = 0; i < taken; i++)
		TrackingPoints::cpuBecomesActive(idleCPUs[i]);
	return taken;
}

// Unlike cpuBecomesIdle, this records the CPU whether or not a thread is serving tasks.
void DefaultCPUManager::addShutdownCPU(CPU *cpu)
{
	assert(cpu != nullptr);
	std::lock_guard<SpinLock> guard(_idleCPUsLock);
	const size_t index = (size_t) cpu->getIndex();
	assert(index < _idleCPUs.size());
	// A disabled CPU is freed when it is shut down, and its worker (when it
	// was still running) frees it again as it leaves.
	if (!_idleCPUs[index]) {
		_idleCPUs.set(index);
		_numIdleCPUs++;
		assert(_numIdleCPUs <= _cpus.size());
	}
}

void DefaultCPUManager::forcefullyResumeFirstCPU()
{
	bool resume = false;
	{
		std::lock_guard<SpinLock> guard(_idleCPUsLock);
		if (_idleCPUs[_firstCPUId]) {
			_idleCPUs.reset(_firstCPUId);
			assert(_numIdleCPUs > 0);
			_numIdleCPUs--;
			resume = true;
		}
	}
	// The bit is already cleared, so no other thread can take the CPU, and the resume, which may
	// have to create a worker, runs without the spin lock held.
	if (resume) {
		CPU *cpu = _cpus[_firstCPUId];
		TrackingPoints::cpuBecomesActive(cpu);
		ThreadManager::resumeIdle(cpu, false, false);
	}
}

size_t DefaultCPUManager::getNumIdleCPUs()
{
	// The lock hides the brief rise that cpuBecomesIdle may undo.
	std::lock_guard<SpinLock> guard(_idleCPUsLock);
	return _numIdleCPUs;
}
