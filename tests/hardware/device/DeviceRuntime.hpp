#ifndef KORDO_TESTS_DEVICE_RUNTIME_HPP
#define KORDO_TESTS_DEVICE_RUNTIME_HPP

// The runtime brought up in-process with mock devices in the FPGAs' place,
// real workers on the first CPUs of the process, the real scheduler behind a
// spy that counts what the services ask of it, and task types written as
// the model's compiler would emit them: each task's arguments block points
// at a closure and the accesses to declare (with their symbols).

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>

#include <gtest/gtest.h>

#include "MockDevices.hpp"
#include "executors/threads/CPUManager.hpp"
#include "executors/threads/ThreadManager.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "hardware/HardwareInfo.hpp"
#include "hardware/hwinfo/TopologySource.hpp"
#include "kordo.h"
#include "scheduling/Scheduler.hpp"
#include "scheduling/SchedulerInterface.hpp"
#include "tasks/AddTask.hpp"
#include "tasks/Task.hpp"

namespace DeviceTest {
	//! The real scheduler, with counts of the requests per compute place and
	//! the hints a watched task was queued with.
	class SchedulerSpy : public SchedulerInterface {
		SchedulerInterface *_real;
		std::mutex _lock;
		std::map<ComputePlace *, long> _asks;
		Task *_watched;
		std::vector<ReadyTaskHint> _watchedHints;

	public:
		explicit SchedulerSpy(SchedulerInterface *real) :
			SchedulerInterface(without_schedulers_t()),
			_real(real),
			_watched(nullptr)
		{
		}

		void addReadyTask(Task *task, ComputePlace *computePlace, ReadyTaskHint hint) override
		{
			{
				std::lock_guard<std::mutex> guard(_lock);
				if (task == _watched)
					_watchedHints.push_back(hint);
			}
			_real->addReadyTask(task, computePlace, hint);
		}

		void addReadyTasks(kordo_device_t type, Task **tasks, size_t count, ComputePlace *computePlace, ReadyTaskHint hint) override
		{
			_real->addReadyTasks(type, tasks, count, computePlace, hint);
		}

		Task *getReadyTask(ComputePlace *computePlace) override
		{
			if (computePlace->getType() != kordo_host_device) {
				std::lock_guard<std::mutex> guard(_lock);
				_asks[computePlace]++;
			}
			return _real->getReadyTask(computePlace);
		}

		bool isServingTasks() const override
		{
			return _real->isServingTasks();
		}

		std::string getName() const override
		{
			return _real->getName();
		}

		long asks(ComputePlace *computePlace)
		{
			std::lock_guard<std::mutex> guard(_lock);
			return _asks[computePlace];
		}

		void watch(Task *task)
		{
			std::lock_guard<std::mutex> guard(_lock);
			_watched = task;
			_watchedHints.clear();
		}

		std::vector<ReadyTaskHint> watchedHints()
		{
			std::lock_guard<std::mutex> guard(_lock);
			return _watchedHints;
		}
	};

	class DeviceRuntime {
		cpu_set_t _savedAffinity;
		SchedulerInterface *_real = nullptr;

	public:
		SchedulerSpy *spy = nullptr;

		//! Up on at most cpus CPUs of the process (all with 0); false when it
		//! has fewer than minimumCPUs.
		bool start(const MockConfig &config, size_t cpus = 4, size_t minimumCPUs = 2)
		{
			sched_getaffinity(0, sizeof(_savedAffinity), &_savedAffinity);
			if ((size_t) CPU_COUNT(&_savedAffinity) < minimumCPUs)
				return false;
			if (cpus != 0) {
				cpu_set_t restricted;
				CPU_ZERO(&restricted);
				size_t taken = 0;
				for (int cpu = 0; cpu < CPU_SETSIZE && taken < cpus; cpu++) {
					if (CPU_ISSET(cpu, &_savedAffinity)) {
						CPU_SET(cpu, &restricted);
						taken++;
					}
				}
				sched_setaffinity(0, sizeof(restricted), &restricted);
			}

			useMockDevices(config);
			TopologySource::useHost();
			HardwareInfo::initialize();
			CPUManager::preinitialize();
			Scheduler::initialize();
			_real = Scheduler::getInstance();
			spy = new SchedulerSpy(_real);
			Scheduler::setInstance(spy);
			HardwareInfo::initializeDeviceServices();
			ThreadManager::initialize();
			CPUManager::initialize();
			return true;
		}

		void stop()
		{
			HardwareInfo::shutdownDeviceServices();
			CPUManager::shutdownPhase1();
			ThreadManager::shutdownPhase1();
			ThreadManager::shutdownPhase2();
			CPUManager::shutdownPhase2();
			HardwareInfo::shutdown();
			Scheduler::setInstance(_real);
			delete spy;
			spy = nullptr;
			Scheduler::shutdown();
			clearMockDevices();
			sched_setaffinity(0, sizeof(_savedAffinity), &_savedAffinity);
		}
	};

	//! One task's accesses (each with its symbol) and body.
	struct Work {
		struct Access {
			DataAccessType type;
			void *start;
			size_t length;
			int symbol;
		};

		std::vector<Access> accesses;
		std::function<void(kordo_address_translation_entry_t *)> body;
		std::function<void()> onDispose;
	};

	struct WorkArgs {
		Work *work;
	};

	inline void registerWork(void *argsBlock, void *, void *handler)
	{
		for (const Work::Access &access : ((WorkArgs *) argsBlock)->work->accesses) {
			switch (access.type) {
				case READ_ACCESS_TYPE:
					kordo_register_read_depinfo(handler, access.start, access.length, access.symbol);
					break;
				case WRITE_ACCESS_TYPE:
					kordo_register_write_depinfo(handler, access.start, access.length, access.symbol);
					break;
				default:
					kordo_register_readwrite_depinfo(handler, access.start, access.length, access.symbol);
					break;
			}
		}
	}

	inline void runWork(void *argsBlock, void *, kordo_address_translation_entry_t *table)
	{
		Work *work = ((WorkArgs *) argsBlock)->work;
		if (work->body)
			work->body(table);
	}

	inline void destroyWork(void *argsBlock)
	{
		Work *work = ((WorkArgs *) argsBlock)->work;
		if (work->onDispose)
			work->onDispose();
		delete work;
	}

	//! A registered task type on the host or the (mock) FPGA devices.
	struct WorkType {
		kordo_task_implementation_info_t implementation;
		kordo_task_info_t info;
		kordo_task_invocation_info_t invocation;

		explicit WorkType(int deviceType, int numSymbols = 4, const char *label = "device-test")
		{
			implementation = kordo_task_implementation_info_t();
			implementation.device_type_id = deviceType;
			implementation.run = runWork;
			implementation.task_type_label = label;
			implementation.declaration_source = "DeviceRuntime.hpp";
			implementation.device_function_name = (deviceType == kordo_host_device) ? nullptr : "mock_kernel";
			info = kordo_task_info_t();
			info.num_symbols = numSymbols;
			info.register_depinfo = registerWork;
			info.implementation_count = 1;
			info.implementations = &implementation;
			info.destroy_args_block = destroyWork;
			invocation = kordo_task_invocation_info_t();
			invocation.invocation_source = "device test";
			kordo_register_task_info(&info);
		}
	};

	//! The top-level task that submits the test thread's tasks: a task
	//! with accesses is submitted from a worker.
	struct RootType {
		kordo_task_implementation_info_t implementation;
		kordo_task_info_t info;
		kordo_task_invocation_info_t invocation;

		RootType()
		{
			implementation = kordo_task_implementation_info_t();
			implementation.device_type_id = kordo_host_device;
			implementation.run = runWork;
			implementation.task_type_label = "device-test-root";
			implementation.declaration_source = "DeviceRuntime.hpp";
			info = kordo_task_info_t();
			info.implementation_count = 1;
			info.implementations = &implementation;
			info.destroy_args_block = destroyWork;
			invocation = kordo_task_invocation_info_t();
			invocation.invocation_source = "device test root";
			kordo_register_task_info(&info);
		}
	};

	//! Creates and submits a task of type for work (owned from here on): a
	//! child through the C interface from a task; from any other thread,
	//! the child of a top-level task made for it, which does not wait for
	//! it.  Returns the task when submitted from a task.
	inline Task *submit(WorkType &type, Work *work, size_t flags = 0)
	{
		if (WorkerThread::getCurrentTask() == nullptr) {
			static RootType rootType;
			Work *root = new Work();
			root->body = [&type, work, flags](kordo_address_translation_entry_t *) { submit(type, work, flags); };
			Task *task = AddTask::createTask(&rootType.info, &rootType.invocation, nullptr, sizeof(WorkArgs), 0, 0, false);
			((WorkArgs *) task->getArgsBlock())->work = root;
			AddTask::submitTask(task, nullptr, false);
			return nullptr;
		}
		void *argsBlock = nullptr;
		void *task = nullptr;
		kordo_create_task(&type.info, &type.invocation, nullptr, sizeof(WorkArgs), &argsBlock, &task, flags, 0);
		((WorkArgs *) argsBlock)->work = work;
		kordo_submit_task(task);
		return (Task *) task;
	}

	//! Runs body as a top-level host task and waits until it is disposed
	//! of; false when that took longer than patience.
	inline bool runAsTask(std::function<void()> body,
		std::chrono::steady_clock::duration patience = std::chrono::minutes(2));

	//! Waits until done() holds; false once patience has passed.  It sleeps
	//! between checks: the process runs on the runtime's CPUs alone, where
	//! a yielding loop takes one of them from the runtime (under emulation,
	//! with two CPUs, the coherence test did not finish in ten minutes).
	template <typename Condition>
	inline bool waitFor(Condition done, std::chrono::steady_clock::duration patience = std::chrono::minutes(2))
	{
		const auto deadline = std::chrono::steady_clock::now() + patience;
		while (!done()) {
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			std::this_thread::sleep_for(std::chrono::microseconds(200));
		}
		return true;
	}

	inline bool runAsTask(std::function<void()> body, std::chrono::steady_clock::duration patience)
	{
		static RootType rootType;
		// Outlives this call when the task does not end in time.
		std::shared_ptr<std::atomic<bool>> disposed = std::make_shared<std::atomic<bool>>(false);
		Work *work = new Work();
		work->body = [body](kordo_address_translation_entry_t *) { body(); };
		work->onDispose = [disposed]() { disposed->store(true); };
		Task *task = AddTask::createTask(&rootType.info, &rootType.invocation, nullptr, sizeof(WorkArgs), 0, 0, false);
		((WorkArgs *) task->getArgsBlock())->work = work;
		AddTask::submitTask(task, nullptr, false);
		return waitFor([disposed]() { return disposed->load(); }, patience);
	}
}

#endif // KORDO_TESTS_DEVICE_RUNTIME_HPP
