#ifndef KORDO_TESTS_TASK_TEST_SUPPORT_HPP
#define KORDO_TESTS_TASK_TEST_SUPPORT_HPP

// What the model's compiler would emit for a task construct, written by
// hand, and a small executor that stands in for the worker threads: plain
// std::threads, each playing a worker on its own CPU, that take ready tasks
// from the scheduler and run them through the worker's execution path.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "executors/threads/CPUManager.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "hardware/HardwareInfo.hpp"
#include "hardware/places/CPU.hpp"
#include "kordo.h"
#include "lowlevel/threads/posix/KernelLevelThread.hpp"
#include "scheduling/Scheduler.hpp"
#include "tasks/AddTask.hpp"
#include "tasks/Task.hpp"

namespace TaskTest {
	//! Creates no kernel thread: the workers of these tests are played by
	//! the threads that mark them current.
	inline int createNoThread(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *arg)
	{
		// A worker's start returns once its thread has an id: give it the
		// creator's, which a thread playing the worker replaces.
		((KernelLevelThread *) arg)->setTid(gettid());
		return 0;
	}

	//! Makes worker objects inert for the rest of the process.
	inline void usePlayedWorkers()
	{
		KernelLevelThread::setThreadCreator(createNoThread);
	}

	//! The arguments block of every test task type: a closure to run.  The
	//! compiler would lay out the task's captured values here instead.
	struct Args {
		std::function<void()> *body;
	};

	inline void runArgs(void *argsBlock, void *, kordo_address_translation_entry_t *)
	{
		Args *args = (Args *) argsBlock;
		(*args->body)();
	}

	//! A task-information record with one host implementation whose body
	//! runs the closure of the arguments block.  Registered on construction.
	struct TaskType {
		kordo_task_implementation_info_t implementation;
		kordo_task_info_t info;
		kordo_task_invocation_info_t invocation;

		explicit TaskType(const char *label = "test-task", int deviceType = kordo_host_device)
		{
			implementation = kordo_task_implementation_info_t();
			implementation.device_type_id = deviceType;
			implementation.run = runArgs;
			implementation.task_type_label = label;
			implementation.declaration_source = "TaskTestSupport.hpp:1";
			info = kordo_task_info_t();
			info.num_symbols = 0;
			info.implementation_count = 1;
			info.implementations = &implementation;
			invocation.invocation_source = "test invocation";
		}

		void registerType()
		{
			kordo_register_task_info(&info);
		}
	};

	//! Bodies live until the task is disposed of: the closure is owned by
	//! the arguments block and freed by destroy_args_block.
	inline void destroyOwnedBody(void *argsBlock)
	{
		Args *args = (Args *) argsBlock;
		delete args->body;
		args->body = nullptr;
	}

	//! Creates a task of type running body (through the C interface when
	//! the caller is a worker running a task, else through AddTask) and
	//! submits it; type must use destroyOwnedBody.
	inline void spawn(TaskType &type, std::function<void()> body, size_t flags = 0)
	{
		void *argsBlock = nullptr;
		void *task = nullptr;
		kordo_create_task(&type.info, &type.invocation, nullptr, sizeof(Args), &argsBlock, &task, flags, 0);
		((Args *) argsBlock)->body = new std::function<void()>(std::move(body));
		if (WorkerThread::getCurrentTask() != nullptr)
			kordo_submit_task(task);
		else
			AddTask::submitTask((Task *) task, nullptr, false);
	}

	//! Test stand-in for a taskwait: the running task gives up its own unit
	//! of the wake-up countdown and, with children still live, waits until
	//! the last child's finish re-queues it and an executor thread passes it
	//! back.  Returns the hint it was re-queued with (NO_HINT if it did not
	//! have to wait).
	ReadyTaskHint waitForChildren();

	//! Worker stand-ins on plain threads.  Each thread has its own CPU and
	//! WorkerThread; a ready task still bound to a thread (a parent woken
	//! out of waitForChildren) is handed back to that thread, as a real
	//! worker switches its CPU to the suspended thread.
	class Executor {
		struct Resumption {
			std::mutex mutex;
			std::condition_variable condition;
			bool resumed = false;
			ReadyTaskHint hint = NO_HINT;
		};

		static inline std::mutex _resumptionsLock;
		static inline std::map<Task *, std::shared_ptr<Resumption>> _resumptions;

		std::vector<std::thread> _threads;
		std::atomic<bool> _stop;

		static std::shared_ptr<Resumption> resumptionOf(Task *task)
		{
			std::lock_guard<std::mutex> guard(_resumptionsLock);
			std::shared_ptr<Resumption> &entry = _resumptions[task];
			if (!entry)
				entry = std::make_shared<Resumption>();
			return entry;
		}

		static void forget(Task *task)
		{
			std::lock_guard<std::mutex> guard(_resumptionsLock);
			_resumptions.erase(task);
		}

		void loop(size_t index)
		{
			CPU cpu(index);
			WorkerThread worker(&cpu);
			worker.markAsCurrentWorkerThread();
			while (true) {
				// A worker runs its CPU's immediate successor before asking
				// the scheduler; the dependency engine leaves one there.
				Task *task = cpu.getFirstSuccessor();
				if (task != nullptr)
					cpu.setFirstSuccessor(nullptr);
				else
					task = Scheduler::getReadyTask(&cpu, &worker);
				if (task == nullptr) {
					if (_stop.load(std::memory_order_acquire))
						break;
					std::this_thread::yield();
					continue;
				}
				if (task->getThread() != nullptr) {
					std::shared_ptr<Resumption> resumption = resumptionOf(task);
					std::lock_guard<std::mutex> guard(resumption->mutex);
					resumption->hint = task->getSchedulingHint();
					resumption->resumed = true;
					resumption->condition.notify_one();
					continue;
				}
				worker.setTask(task);
				worker.handleTask(&cpu);
				worker.unassignTask();
			}
			KernelLevelThread::clearCurrentKernelLevelThread();
		}

	public:
		//! At most one thread per CPU of the scheduler, which has one slot
		//! per CPU of the process's affinity mask: a run restricted to
		//! fewer CPUs than asked for (taskset, a stress lane) plays fewer.
		explicit Executor(size_t threads) :
			_stop(false)
		{
			threads = std::min(threads, CPUManager::getTotalCPUs());
			for (size_t i = 0; i < threads; ++i)
				_threads.emplace_back(&Executor::loop, this, i);
		}

		//! Joins the threads once no ready task is left; every task must
		//! have been queued before.
		~Executor()
		{
			_stop.store(true, std::memory_order_release);
			for (std::thread &thread : _threads)
				thread.join();
		}

		friend ReadyTaskHint waitForChildren();
	};

	inline ReadyTaskHint waitForChildren()
	{
		Task *self = WorkerThread::getCurrentTask();
		assert(self != nullptr);
		ReadyTaskHint hint = NO_HINT;
		if (!self->markAsBlocked()) {
			std::shared_ptr<Executor::Resumption> resumption = Executor::resumptionOf(self);
			{
				std::unique_lock<std::mutex> guard(resumption->mutex);
				resumption->condition.wait(guard, [&] { return resumption->resumed; });
				hint = resumption->hint;
			}
			Executor::forget(self);
		}
		self->markAsUnblocked();
		return hint;
	}

	//! Starts what the tests need of the runtime once per process: the
	//! hardware information, so that host tasks can be created, the CPUs and
	//! the scheduler that ready tasks go to.
	class RuntimeEnvironment : public ::testing::Environment {
	public:
		void SetUp() override
		{
			usePlayedWorkers();
			HardwareInfo::initialize();
			CPUManager::preinitialize();
			Scheduler::initialize();
		}

		void TearDown() override
		{
			Scheduler::shutdown();
		}
	};
}

#endif // KORDO_TESTS_TASK_TEST_SUPPORT_HPP
