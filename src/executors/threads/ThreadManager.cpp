#include <algorithm>
#include <cassert>
#include <mutex>

#include "ThreadManager.hpp"
#include "hardware/HardwareInfo.hpp"

std::vector<ThreadManager::IdleThreads> *ThreadManager::_idleThreads = nullptr;
std::atomic<long> ThreadManager::_totalThreads(0);
SpinLock ThreadManager::_createdLock;
std::vector<WorkerThread *> ThreadManager::_created;

void ThreadManager::initialize()
{
	assert(_idleThreads == nullptr);
	_idleThreads = new std::vector<IdleThreads>(HardwareInfo::getMemoryPlaceCount(kordo_host_device));
}

void ThreadManager::shutdownPhase2()
{
	std::lock_guard<SpinLock> guard(_createdLock);
	for (WorkerThread *thread : _created)
		delete thread;
	_created.clear();
	delete _idleThreads;
	_idleThreads = nullptr;
}

WorkerThread *ThreadManager::createWorkerThread(CPU *cpu)
{
	assert(cpu != nullptr);
	_totalThreads.fetch_add(1, std::memory_order_relaxed);
	WorkerThread *thread = new WorkerThread(cpu);
	std::lock_guard<SpinLock> guard(_createdLock);
	_created.push_back(thread);
	return thread;
}

WorkerThread *ThreadManager::getIdleThread(CPU *cpu, bool doNotCreate)
{
	assert(cpu != nullptr);
	assert(_idleThreads != nullptr);
	IdleThreads &idle = (*_idleThreads)[cpu->getNumaNodeId()];
	WorkerThread *thread = nullptr;
	{
		std::lock_guard<SpinLock> guard(idle._lock);
		if (!idle._threads.empty()) {
			thread = idle._threads.front();
			idle._threads.pop_front();
			assert(thread->getTask() == nullptr);
		}
	}
	if (thread != nullptr || doNotCreate)
		return thread;
	return createWorkerThread(cpu);
}

void ThreadManager::addIdler(WorkerThread *thread)
{
	assert(thread != nullptr);
	assert(thread->getTask() == nullptr);
	assert(_idleThreads != nullptr);
	IdleThreads &idle = (*_idleThreads)[thread->getOriginalNumaNode()];
	std::lock_guard<SpinLock> guard(idle._lock);
	assert(std::find(idle._threads.begin(), idle._threads.end(), thread) == idle._threads.end());
	idle._threads.push_front(thread);
}

WorkerThread *ThreadManager::resumeIdle(CPU *idleCPU, bool inInitializationOrShutdown, bool doNotCreate)
{
	assert(idleCPU != nullptr);
	WorkerThread *thread = getIdleThread(idleCPU, doNotCreate);
	if (thread != nullptr)
		thread->resume(idleCPU, inInitializationOrShutdown);
	return thread;
}

size_t ThreadManager::getNumIdleThreads(size_t numaNode)
{
	assert(_idleThreads != nullptr);
	IdleThreads &idle = (*_idleThreads)[numaNode];
	std::lock_guard<SpinLock> guard(idle._lock);
	return idle._threads.size();
}
