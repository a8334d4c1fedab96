#ifndef KORDO_TESTS_RUNTIME_TEST_SUPPORT_HPP
#define KORDO_TESTS_RUNTIME_TEST_SUPPORT_HPP

// Brings the runtime up and down directly, in the start-up order, with real
// workers on the process's CPUs, and writes by hand the task types the
// model's compiler would emit: each task's arguments block holds a closure
// to run, which destroy_args_block deletes and counts.

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "executors/threads/CPUManager.hpp"
#include "executors/threads/ThreadManager.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "hardware/HardwareInfo.hpp"
#include "hardware/hwinfo/TopologySource.hpp"
#include "kordo.h"
#include "scheduling/Scheduler.hpp"
#include "tasks/AddTask.hpp"
#include "tasks/Task.hpp"

namespace RuntimeTest {
	inline void start()
	{
		TopologySource::useHost();
		HardwareInfo::initialize();
		CPUManager::preinitialize();
		Scheduler::initialize();
		HardwareInfo::initializeDeviceServices();
		ThreadManager::initialize();
		CPUManager::initialize();
	}

	//! The first shutdown phases, which join every worker.
	inline void stopPhase1()
	{
		HardwareInfo::shutdownDeviceServices();
		CPUManager::shutdownPhase1();
		ThreadManager::shutdownPhase1();
	}

	inline void stopPhase2()
	{
		ThreadManager::shutdownPhase2();
		CPUManager::shutdownPhase2();
		HardwareInfo::shutdown();
		Scheduler::shutdown();
	}

	inline void stop()
	{
		stopPhase1();
		stopPhase2();
	}

	//! Arguments blocks destroyed so far.
	inline std::atomic<long> disposedTasks(0);

	struct Args {
		std::function<void()> *body;
		std::function<void()> *onDispose;
	};

	inline void run(void *argsBlock, void *, kordo_address_translation_entry_t *)
	{
		(*((Args *) argsBlock)->body)();
	}

	inline void destroy(void *argsBlock)
	{
		Args *args = (Args *) argsBlock;
		if (args->onDispose != nullptr) {
			(*args->onDispose)();
			delete args->onDispose;
		}
		delete args->body;
		disposedTasks.fetch_add(1, std::memory_order_seq_cst);
	}

	//! A registered host task type whose tasks run their closure.
	struct TaskType {
		kordo_task_implementation_info_t implementation;
		kordo_task_info_t info;
		kordo_task_invocation_info_t invocation;

		explicit TaskType(int numSymbols = 0, bool withCode = true)
		{
			implementation = kordo_task_implementation_info_t();
			implementation.device_type_id = kordo_host_device;
			implementation.run = withCode ? run : nullptr;
			implementation.task_type_label = "worker-test";
			implementation.declaration_source = "RuntimeTestSupport.hpp";
			info = kordo_task_info_t();
			info.num_symbols = numSymbols;
			info.implementation_count = 1;
			info.implementations = &implementation;
			info.destroy_args_block = destroy;
			invocation = kordo_task_invocation_info_t();
			invocation.invocation_source = "worker test";
			kordo_register_task_info(&info);
		}
	};

	//! Creates and submits a task of type running body; onDispose (when
	//! given) runs when its arguments block is destroyed.  From a task: a
	//! child through the C interface; from any other thread: a top-level
	//! task.
	inline void spawn(TaskType &type, std::function<void()> body,
		std::function<void()> onDispose = nullptr, size_t flags = 0)
	{
		Args *args = nullptr;
		void *task = nullptr;
		if (WorkerThread::getCurrentTask() != nullptr) {
			kordo_create_task(&type.info, &type.invocation, nullptr, sizeof(Args), (void **) &args, &task, flags, 0);
		} else {
			task = AddTask::createTask(&type.info, &type.invocation, nullptr, sizeof(Args), flags, 0, false);
			args = (Args *) ((Task *) task)->getArgsBlock();
		}
		args->body = new std::function<void()>(std::move(body));
		args->onDispose = onDispose ? new std::function<void()>(std::move(onDispose)) : nullptr;
		if (WorkerThread::getCurrentTask() != nullptr)
			kordo_submit_task(task);
		else
			AddTask::submitTask((Task *) task, nullptr, false);
	}

	//! Waits (yielding) until done() holds; false once patience has passed.
	template <typename Condition>
	inline bool waitFor(Condition done, std::chrono::steady_clock::duration patience = std::chrono::minutes(1))
	{
		const auto deadline = std::chrono::steady_clock::now() + patience;
		while (!done()) {
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			std::this_thread::yield();
		}
		return true;
	}
}

#endif // KORDO_TESTS_RUNTIME_TEST_SUPPORT_HPP
