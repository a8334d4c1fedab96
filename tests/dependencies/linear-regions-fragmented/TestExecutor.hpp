#ifndef KORDO_TESTS_TEST_EXECUTOR_HPP
#define KORDO_TESTS_TEST_EXECUTOR_HPP

// A small executor that runs tasks on std::threads the way the runtime's
// workers will: it takes ready tasks from the engine, runs their bodies,
// finishes, completes and disposes of them, and lets bodies submit children
// and wait for them.
//
// Roles: N worker threads and the test thread (which submits the root's
// children and waits in the root's taskwait).  Each has its own compute place
// and scratch record.  Ready tasks go to one locked queue; a CPU's immediate
// successor is taken before the queue.  A thread that blocks in a taskwait
// hands its place in the pool to a new worker, as the runtime hands its CPU
// to a parked worker, and waits until its task is woken; the wake-up is a
// flag set by whoever brings the task's countdown to zero (a finishing child
// or the engine through the ready-task handler), so none is lost.  (Running
// other tasks on the blocked thread's stack instead could deadlock: a weak
// task run there may wait for the very task below it.)

#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "DependencyTestSupport.hpp"
#include "dependencies/linear-regions-fragmented/DataAccessRegistration.hpp"
#include "hardware/places/ComputePlace.hpp"
#include "hardware/places/MemoryPlace.hpp"

namespace DependencyTest {
	class TestExecutor {
		struct Place {
			ComputePlace _cpu;
			Place(int index, MemoryPlace *memory) : _cpu(index, kordo_host_device)
			{
				_cpu.addMemoryPlace(memory);
			}
		};

		static TestExecutor *_current;
		static thread_local Place *_place;

		MemoryPlace _memory {0, kordo_host_device};
		std::vector<std::unique_ptr<Place>> _places;
		//! Both under _mutex once workers run.
		std::vector<std::thread> _threads;

		std::mutex _mutex;
		std::condition_variable _condition;
		std::deque<Task *> _queue;
		bool _stopping = false;

		std::atomic<long> _created {0};
		std::atomic<long> _disposed {0};

		//! Wakes task when it waits in a taskwait: the engine hands such a
		//! task over like a ready one, as the scheduler or as a CPU's
		//! immediate successor, and it must resume, not run again.
		static bool wakeIfBlocked(Task *task)
		{
			TaskArgs *args = static_cast<TaskArgs *>(task->getArgsBlock());
			// Acquire pairs with the release in taskwait(): a task that gave
			// up its own unit is woken, not queued.
			if (args->_blockedInTaskwait.load(std::memory_order_acquire)) {
				args->_wokenUp.store(true, std::memory_order_release);
				return true;
			}
			return false;
		}

		static void onReady(Task *task, ComputePlace *, ReadyTaskHint)
		{
			if (!wakeIfBlocked(task))
				_current->enqueue(task);
		}

		static void onRemovable(Task *task)
		{
			_current->dispose(task);
		}

		static void onDelayedRelease(Task *, ComputePlace *)
		{
			assert(false && "the executor runs no task with a delayed release");
		}

		void enqueue(Task *task)
		{
			{
				std::lock_guard<std::mutex> guard(_mutex);
				_queue.push_back(task);
			}
			_condition.notify_one();
		}

		Task *takeReady(bool wait)
		{
			ComputePlace &cpu = _place->_cpu;
			Task *task = cpu.getFirstSuccessor();
			if (task != nullptr) {
				cpu.setFirstSuccessor(nullptr);
				if (!wakeIfBlocked(task))
					return task;
			}
			std::unique_lock<std::mutex> guard(_mutex);
			if (wait)
				_condition.wait_for(guard, std::chrono::milliseconds(1), [&] { return !_queue.empty() || _stopping; });
			if (_queue.empty())
				return nullptr;
			task = _queue.front();
			_queue.pop_front();
			return task;
		}

		void dispose(Task *task)
		{
			while ((task != nullptr) && (task->getParent() != nullptr)) {
				Task *parent = task->getParent();
				bool parentDisposable = task->unlinkFromParent();
				destroyTask(task);
				_disposed.fetch_add(1, std::memory_order_relaxed);
				task = parentDisposable ? parent : nullptr;
			}
		}

		//! The task's body ended and none of its children is live.
		void complete(Task *task)
		{
			while (true) {
				Task *parent = task->getParent();
				if ((parent == nullptr) || !parent->finishChild())
					return;
				TaskArgs *parentArgs = static_cast<TaskArgs *>(parent->getArgsBlock());
				if (parentArgs->_blockedInTaskwait.load(std::memory_order_acquire)) {
					parentArgs->_wokenUp.store(true, std::memory_order_release);
					return;
				}
				task = parent;
			}
		}

		void run(Task *task)
		{
			TaskArgs *args = static_cast<TaskArgs *>(task->getArgsBlock());
			// As a worker does around a body: private reduction slots in.
			DataAccessRegistration::translateReductionAddresses(task, &_place->_cpu, args->_translation, 2);
			if (args->_body)
				args->_body(task, *args);

			ComputePlace &cpu = _place->_cpu;
			DataAccessRegistration::combineTaskReductions(task, &cpu);
			if (task->markAsFinished(&cpu)) {
				task->setMemoryPlace(&_memory);
				DataAccessRegistration::unregisterTaskDataAccesses(task, &cpu, cpu.getDependencyData(), nullptr, false);
				task->setMemoryPlace(nullptr);
			}
			// The own unit of the wake-up countdown goes with the body.
			bool completed = task->markAsBlocked();
			if (completed)
				complete(task);
			if (task->markAsReleased())
				dispose(task);
		}

		void startWorker()
		{
			std::lock_guard<std::mutex> guard(_mutex);
			_places.emplace_back(new Place((int) _places.size(), &_memory));
			Place *place = _places.back().get();
			_threads.emplace_back([this, place] { workerLoop(place); });
		}

		void workerLoop(Place *place)
		{
			_place = place;
			while (true) {
				Task *task = takeReady(true);
				if (task != nullptr) {
					run(task);
					continue;
				}
				std::lock_guard<std::mutex> guard(_mutex);
				if (_stopping && _queue.empty())
					return;
			}
		}

	public:
		TestExecutor(size_t workers)
		{
			_current = this;
			DataAccessRegistration::setReadyTaskHandler(onReady);
			DataAccessRegistration::setRemovableTaskHandler(onRemovable);
			DataAccessRegistration::setDelayedReleaseHandler(onDelayedRelease);

			_places.emplace_back(new Place(0, &_memory));
			_place = _places[0].get();
			for (size_t i = 0; i < workers; i++)
				startWorker();
		}

		~TestExecutor()
		{
			stop();
		}

		//! Stops and joins the workers; every task must have ended.
		void stop()
		{
			if (_threads.empty() && _stopping)
				return;
			{
				std::lock_guard<std::mutex> guard(_mutex);
				_stopping = true;
			}
			_condition.notify_all();
			// Joined one at a time without the lock: a worker may still be
			// starting another one while blocked tasks drain.
			while (true) {
				std::thread thread;
				{
					std::lock_guard<std::mutex> guard(_mutex);
					if (_threads.empty())
						break;
					thread = std::move(_threads.back());
					_threads.pop_back();
				}
				thread.join();
			}
		}

		static TestExecutor &current()
		{
			return *_current;
		}

		//! A root task: no parent, no accesses, owned by the caller.
		Task *createRoot()
		{
			return createTask(nullptr, new TaskArgs());
		}

		//! Submits a child of parent from the calling thread (a body or the
		//! test thread).
		Task *submit(Task *parent, TaskArgs *args)
		{
			Task *task = createTask(parent, args);
			_created.fetch_add(1, std::memory_order_relaxed);
			ComputePlace &cpu = _place->_cpu;
			if (DataAccessRegistration::registerTaskDataAccesses(task, &cpu, cpu.getDependencyData()))
				enqueue(task);
			return task;
		}

		//! Waits for every child of task, running other tasks meanwhile.
		void taskwait(Task *task)
		{
			TaskArgs *args = static_cast<TaskArgs *>(task->getArgsBlock());
			ComputePlace &cpu = _place->_cpu;
			DataAccessRegistration::handleEnterTaskwait(task, &cpu, cpu.getDependencyData());

			// Release pairs with the acquire of the wakers.
			args->_blockedInTaskwait.store(true, std::memory_order_release);
			if (!task->markAsBlocked()) {
				startWorker();
				while (!args->_wokenUp.load(std::memory_order_acquire))
					std::this_thread::yield();
			}
			args->_blockedInTaskwait.store(false, std::memory_order_relaxed);
			args->_wokenUp.store(false, std::memory_order_relaxed);
			task->markAsUnblocked();
			DataAccessRegistration::handleExitTaskwait(task, &cpu, cpu.getDependencyData());
		}

		//! Releases declaration's region early from the body of task, as
		//! the release directive does, with the declaration's type and
		//! weakness.
		void release(Task *task, const Declaration &declaration)
		{
			ComputePlace &cpu = _place->_cpu;
			task->setMemoryPlace(&_memory);
			DataAccessRegistration::releaseAccessRegion(task, DataAccessRegion(declaration._start, declaration._length),
				declaration._type, declaration._weak, &cpu, cpu.getDependencyData());
			task->setMemoryPlace(nullptr);
		}

		//! Ends a root after its last taskwait: its sinks go once every
		//! child's last object is done.
		void finishRoot(Task *root)
		{
			ComputePlace &cpu = _place->_cpu;
			root->setMemoryPlace(&_memory);
			DataAccessRegistration::unregisterTaskDataAccesses(root, &cpu, cpu.getDependencyData(), nullptr, true);
			root->setMemoryPlace(nullptr);
		}

		long created() const
		{
			return _created.load(std::memory_order_relaxed);
		}

		long disposed() const
		{
			return _disposed.load(std::memory_order_relaxed);
		}
	};
}

#endif // KORDO_TESTS_TEST_EXECUTOR_HPP
