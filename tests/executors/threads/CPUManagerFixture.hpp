#ifndef KORDO_TESTS_CPU_MANAGER_FIXTURE_HPP
#define KORDO_TESTS_CPU_MANAGER_FIXTURE_HPP

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include <sched.h>
#include <unistd.h>

#include "hardware/TopologyXml.hpp"
#include "executors/threads/CPUManager.hpp"
#include "executors/threads/ThreadManager.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "executors/threads/cpu-managers/default/DefaultCPUManager.hpp"
#include "hardware/HardwareInfo.hpp"
#include "hardware/hwinfo/TopologySource.hpp"
#include "scheduling/Scheduler.hpp"
#include "system/RuntimeInfoTestSupport.hpp"

// Plays the scheduler's serving flag, which the CPU manager reads before
// letting a CPU go idle.
class ServingFlagScheduler : public SchedulerInterface {
public:
	//! Sequentially consistent, as the host scheduler's flag.
	std::atomic<bool> _serving{false};

	ServingFlagScheduler() : SchedulerInterface(without_schedulers_t())
	{
	}

	bool isServingTasks() const override
	{
		return _serving.load(std::memory_order_seq_cst);
	}

	std::string getName() const override
	{
		return "ServingFlagScheduler";
	}
};

// Workers whose kernel threads are never created: the thread-creation seam
// records each worker instead of starting it, so that a test plays the
// workers' side itself.  The recorded workers are deleted afterwards.
class InertWorkers {
	static inline std::mutex _lock;
	static inline std::vector<KernelLevelThread *> _created;

	static int create(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *arg)
	{
		KernelLevelThread *thread = (KernelLevelThread *) arg;
		// The creator's id until a test thread plays the worker: binding an
		// id of 0 would bind the caller instead.
		thread->setTid(gettid());
		std::lock_guard<std::mutex> guard(_lock);
		_created.push_back(thread);
		return 0;
	}

public:
	static void install()
	{
		KernelLevelThread::setThreadCreator(create);
	}

	//! Restores thread creation and deletes every worker created meanwhile.
	static void uninstall()
	{
		KernelLevelThread::setThreadCreator(nullptr);
		std::lock_guard<std::mutex> guard(_lock);
		for (KernelLevelThread *thread : _created)
			delete thread;
		_created.clear();
	}

	//! The worker created last, or null.
	static KernelLevelThread *lastCreated()
	{
		std::lock_guard<std::mutex> guard(_lock);
		return _created.empty() ? nullptr : _created.back();
	}

	//! A new inert worker for cpu, played by the calling thread from now on.
	static WorkerThread *play(CPU *cpu)
	{
		WorkerThread *worker = new WorkerThread(cpu);
		worker->setTid(gettid());
		worker->markAsCurrentWorkerThread();
		return worker;
	}
};

// Pre-initialises the CPU manager over an injected topology while the
// calling thread is restricted to some of its CPUs (the process's CPU set as
// the manager reads it), and undoes it all afterwards.
class CPUManagerFixture : public ::testing::Test {
	cpu_set_t _savedAffinity;
	bool _started = false;

protected:
	ServingFlagScheduler _servingFlag;
	size_t _firstRuntimeInfoEntry = 0;
	long _threadsAtStart = 0;

	//! Workers created since start.
	long createdThreads() const
	{
		return ThreadManager::getTotalThreads() - _threadsAtStart;
	}

	//! False (and the test should skip) when the host lacks those CPUs.
	bool start(const TopologySpec &spec, std::initializer_list<int> processCPUs)
	{
		return start(topologyXml(spec), processCPUs);
	}

	//! The same over a topology given as hwloc XML.
	bool start(const std::string &xml, std::initializer_list<int> processCPUs)
	{
		sched_getaffinity(0, sizeof(_savedAffinity), &_savedAffinity);
		cpu_set_t restricted;
		CPU_ZERO(&restricted);
		for (int cpu : processCPUs)
			CPU_SET(cpu, &restricted);
		if (sched_setaffinity(0, sizeof(restricted), &restricted) != 0)
			return false;

		InertWorkers::install();
		TopologySource::useXML(xml);
		HardwareInfo::initialize();
		ThreadManager::initialize();
		_firstRuntimeInfoEntry = RuntimeInfo::size();
		_threadsAtStart = ThreadManager::getTotalThreads();
		CPUManager::preinitialize();
		Scheduler::setInstance(&_servingFlag);
		_started = true;
		return true;
	}

	void TearDown() override
	{
		if (_started) {
			CPUManager::shutdownPhase2();
			ThreadManager::shutdownPhase2();
			HardwareInfo::shutdown();
			TopologySource::useHost();
			Scheduler::setInstance(nullptr);
			InertWorkers::uninstall();
		}
		sched_setaffinity(0, sizeof(_savedAffinity), &_savedAffinity);
	}

	//! What Scheduler::isServingTasks answers from now on.
	void setServingTasks(bool serving)
	{
		_servingFlag._serving.store(serving, std::memory_order_seq_cst);
	}

	//! The value of the runtime-information entry added since start.
	std::string runtimeInfo(const std::string &name)
	{
		std::vector<RuntimeInfoTest::Entry> entries = RuntimeInfoTest::entries();
		for (size_t i = _firstRuntimeInfoEntry; i < entries.size(); i++) {
			if (entries[i].name == name)
				return entries[i].value;
		}
		return "<missing>";
	}

	static DefaultCPUManager &manager()
	{
		return *(DefaultCPUManager *) CPUManager::getInstalledManager();
	}
};

#endif // KORDO_TESTS_CPU_MANAGER_FIXTURE_HPP
