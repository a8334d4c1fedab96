/*
 * Moves workers from creation through the per-domain idle lists to the shutdown list. A worker
 * parks through addIdler and comes back through getIdleThread or getAnyIdleThread, which take it
 * out under the list's lock before it is resumed. Shutdown has two phases: the first resumes
 * parked workers until the shutdown list matches _totalThreads and joins them, the second deletes
 * them and the lists. initialize must run before the rest, since the lists exist only between it
 * and shutdownPhase2.
 */
#include <algorithm>
#include <cassert>
#include <sched.h>
#include <time.h>
#include <mutex>

#include <InstrumentPthread.hpp>

#include "CPUManager.hpp"
#include "ThreadManager.hpp"
#include "hardware/HardwareInfo.hpp"

ThreadManager::IdleThreads *ThreadManager::_idleThreads = nullptr;
size_t ThreadManager::_numIdleLists = 0;
std::atomic<long> ThreadManager::_totalThreads(0);
ThreadManager::ShutdownThreads *ThreadManager::_shutdownThreads = nullptr;

void ThreadManager::initialize()
{
	assert(_idleThreads == nullptr);
	assert(_shutdownThreads == nullptr);
	_numIdleLists = HardwareInfo::getMemoryPlaceCount(kordo_host_device);
	_idleThreads = new IdleThreads[_numIdleLists];
	_shutdownThreads = new ShutdownThreads();
	// A runtime brought up again in the same process starts counting anew.
	_totalThreads.store(0, std::memory_order_relaxed);
}

WorkerThread *ThreadManager::createWorkerThread(CPU *cpu)
{
	assert(cpu != nullptr);
	assert(cpu->getActivationStatus().load(std::memory_order_relaxed) != CPU::shutting_down_status);

	// Counted before the thread starts: shutdown compares against it.
	_totalThreads.fetch_add(1, std::memory_order_seq_cst);
	WorkerThread *thread = new WorkerThread(cpu);
	return thread;
}

WorkerThread *ThreadManager::getIdleThread(CPU *cpu, bool doNotCreate)
{
	assert(cpu != nullptr);
	assert(_idleThreads != nullptr);
	assert(cpu->getNumaNodeId() < _numIdleLists);

	IdleThreads &idle = _idleThreads[cpu->getNumaNodeId()];
	WorkerThread *thread = nullptr;
	{
		std::lock_guard<SpinLock> guard(idle._lock);
		if (!idle._threads.empty()) {
			thread = idle._threads.front();
			idle._threads.pop_front();
			assert(thread != nullptr);
			assert(thread->getTask() == nullptr);
		}
	}

	// The list's lock is already released here, so starting a new thread does not make others spin
	// on this list.
	if (thread != nullptr || doNotCreate)
		return thread;
	return createWorkerThread(cpu);
}

// Locks one list at a time, so a worker parked in a domain already passed is missed. Null
// therefore does not prove that the lists are empty, and shutdownPhase1 repeats the scan.
WorkerThread *ThreadManager::getAnyIdleThread()
{
	assert(_idleThreads != nullptr);
	for (size_t node = 0; node < _numIdleLists; node++) {
		IdleThreads &idle = _idleThreads[node];
		std::lock_guard<SpinLock> guard(idle._lock);
		if (!idle._threads.empty()) {
			WorkerThread *thread = idle._threads.front();
			idle._threads.pop_front();
			assert(thread != nullptr);
			assert(thread->getTask() == nullptr);
			return thread;
		}
	}
	return nullptr;
}

void ThreadManager::addIdler(WorkerThread *thread)
{
	assert(thread != nullptr);
	assert(thread->getTask() == nullptr);
	assert(_idleThreads != nullptr);
	assert(thread->getOriginalNumaNode() < _numIdleLists);

	// The list follows the domain of creation, not the current CPU: a worker created for domain 0
	// that parks while running on domain 1 goes back to list 0.
	IdleThreads &idle = _idleThreads[thread->getOriginalNumaNode()];
	std::lock_guard<SpinLock> guard(idle._lock);
	assert(std::find(idle._threads.begin(), idle._threads.end(), thread) == idle._threads.end());
	idle._threads.push_front(thread);
}

WorkerThread *ThreadManager::resumeIdle(CPU *idleCPU, bool inInitializationOrShutdown, bool doNotCreate)
{
	assert(idleCPU != nullptr);
	WorkerThread *thread = getIdleThread(idleCPU, doNotCreate);
	if (thread == nullptr)
		return nullptr;
	thread->resume(idleCPU, inInitializationOrShutdown);
	return thread;
}

void ThreadManager::addShutdownThread(WorkerThread *thread)
{
	assert(thread != nullptr);
	assert(_shutdownThreads != nullptr);

	// Read before the thread is listed: the shutdown thread may destroy it
	// right after.
	CPU *cpu = thread->getComputePlace();
	assert(cpu != nullptr);

	Instrument::pthreadCool();
	{
		std::lock_guard<SpinLock> guard(_shutdownThreads->_lock);
		_shutdownThreads->_threads.push_back(thread);
	}
	// Handing over the CPU lets shutdownPhase1 resume another parked worker on it. The call sits
	// outside the block above so that the list's lock is not held while the CPU manager runs.
	CPUManager::addShutdownCPU(cpu);
}

void ThreadManager::shutdownPhase1()
{
	assert(_shutdownThreads != nullptr);

	size_t passes = 0;
	bool canJoin = false;

	while (!canJoin) {
		WorkerThread *idle;
		while ((idle = getAnyIdleThread()) != nullptr) {
			CPU *cpu = CPUManager::getShutdownCPU();
			if (cpu == nullptr) {
				// Leaving workers free CPUs; try again on the next pass.
				addIdler(idle);
				break;
			}
			idle->resume(cpu, true);
		}

		{
			std::lock_guard<SpinLock> guard(_shutdownThreads->_lock);
			// With 8 workers created and 5 listed the loop goes on; it ends once 8 are listed. If
			// no worker was created, 0 equals 0 and the first pass ends it.
			canJoin = ((long) _shutdownThreads->_threads.size() == _totalThreads.load(std::memory_order_seq_cst));
		}

		// The workers leave on their own time: give them the CPU rather
		// than spin against them, which on a loaded machine (or one CPU)
		// only delays them.
		if (!canJoin) {
			// The first 99 failed passes only yield; from the 100th on, each sleeps for 100 * 1000
			// ns, that is 100 microseconds.
			if (++passes < 100) {
				sched_yield();
			} else {
				struct timespec pause = {0, 100 * 1000};
				nanosleep(&pause, nullptr);
			}
		}
	}

	// Nobody appends any more: the list is read without its lock.
	assert((long) _shutdownThreads->_threads.size() == _totalThreads.load(std::memory_order_seq_cst));
	// A listed worker may still be running the end of addShutdownThread, so being listed is not
	// enough to delete it; join waits until its thread has ended.
	for (WorkerThread *thread : _shutdownThreads->_threads)
		thread->join();
}

void ThreadManager::shutdownPhase2()
{
	assert(_shutdownThreads != nullptr);
	// Relies on the joins of shutdownPhase1: without them a thread could still be using the object
	// deleted here.
	for (WorkerThread *thread : _shutdownThreads->_threads)
		delete thread;
	delete _shutdownThreads;
	_shutdownThreads = nullptr;

	delete[] _idleThreads;
	_idleThreads = nullptr;
	_numIdleLists = 0;
}

size_t ThreadManager::getNumIdleThreads(size_t numaNode)
{
	assert(_idleThreads != nullptr);
	assert(numaNode < _numIdleLists);
	IdleThreads &idle = _idleThreads[numaNode];
	std::lock_guard<SpinLock> guard(idle._lock);
	return idle._threads.size();
}

std::deque<WorkerThread *> ThreadManager::getShutdownThreads()
{
	assert(_shutdownThreads != nullptr);
	std::lock_guard<SpinLock> guard(_shutdownThreads->_lock);
	return _shutdownThreads->_threads;
}

bool ThreadManagerPolicy::checkIfUnblockedMustPreemptUnblocker(Task *unblockerTask, Task *unblockedTask, CPU *cpu)
{
	assert(unblockerTask != nullptr);
	assert(unblockedTask != nullptr);
	assert(cpu != nullptr);
	(void) unblockerTask;
	(void) unblockedTask;
	(void) cpu;
	return false;
}
