#ifndef KORDO_WORKER_THREAD_HPP
#define KORDO_WORKER_THREAD_HPP

#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "hardware/places/CPU.hpp"

class Task;

// Stand-in until the worker threads land: the CPU hand-over that the CPU
// manager, the activation state machine and the idle policy rely on, and the
// task binding and execution path that the task model relies on, without a
// kernel thread of its own.  The thread that marks the object as its
// current worker plays the worker.
//
// Hand-over: the resumer stores the CPU in _cpuToBeResumedOn and then sets
// _signaled under _mutex; the suspended side waits under _mutex for the flag,
// so a resume that comes before the suspension is not lost.  At most one
// resume may be pending.
class WorkerThread {
	CPU *_cpu;
	std::atomic<CPU *> _cpuToBeResumedOn;
	Task *_task;
	size_t _originalNumaNode;

	std::mutex _mutex;
	std::condition_variable _condVar;
	bool _signaled;

	// Defined in the header, like the other current-thread pointers: the
	// out-of-line definition failed the undefined-behaviour sanitizer's
	// null-store check when reached from the tests.
	static inline thread_local WorkerThread *_currentWorkerThread = nullptr;

public:
	WorkerThread(CPU *cpu) :
		_cpu(cpu),
		_cpuToBeResumedOn(nullptr),
		_task(nullptr),
		_originalNumaNode(cpu->getNumaNodeId()),
		_mutex(),
		_condVar(),
		_signaled(false)
	{
	}

	//! The calling thread's worker, or null when it is none.
	static inline WorkerThread *getCurrentWorkerThread()
	{
		return _currentWorkerThread;
	}

	inline void markAsCurrentWorkerThread()
	{
		_currentWorkerThread = this;
	}

	static inline void unmarkCurrentWorkerThread()
	{
		_currentWorkerThread = nullptr;
	}

	inline CPU *getComputePlace() const
	{
		return _cpu;
	}

	inline Task *getTask() const
	{
		return _task;
	}

	//! The task the calling worker runs, or null when the caller is no
	//! worker or runs none.
	static inline Task *getCurrentTask()
	{
		WorkerThread *current = getCurrentWorkerThread();
		return (current == nullptr) ? nullptr : current->getTask();
	}

	//! Binds task as the worker's current task; none may be bound.
	inline void setTask(Task *task)
	{
		assert(_task == nullptr);
		_task = task;
	}

	//! Unbinds the current task and returns it (possibly null).
	inline Task *unassignTask()
	{
		Task *task = _task;
		_task = nullptr;
		return task;
	}

	//! Runs the current task on the calling thread through its whole
	//! execution and finish path.
	void handleTask(CPU *cpu, bool = true);

	inline size_t getOriginalNumaNode() const
	{
		return _originalNumaNode;
	}

	//! Hands cpu to this (suspended or about to suspend) worker and wakes it.
	inline void resume(CPU *cpu, bool inInitializationOrShutdown)
	{
		assert(cpu != nullptr);
		assert(inInitializationOrShutdown || getCurrentWorkerThread() != this);
		(void) inInitializationOrShutdown;
		CPU *expected = nullptr;
		// Release: pairs with the acquire exchange in suspend.
		bool stored = _cpuToBeResumedOn.compare_exchange_strong(expected, cpu, std::memory_order_release, std::memory_order_relaxed);
		assert(stored);
		(void) stored;
		std::lock_guard<std::mutex> guard(_mutex);
		_signaled = true;
		_condVar.notify_one();
	}

	//! Blocks until resumed, then runs on the CPU it was given.
	inline void suspend()
	{
		{
			std::unique_lock<std::mutex> guard(_mutex);
			while (!_signaled)
				_condVar.wait(guard);
			_signaled = false;
		}
		// Acquire: pairs with the release store in resume.
		CPU *cpu = _cpuToBeResumedOn.exchange(nullptr, std::memory_order_acquire);
		assert(cpu != nullptr);
		_cpu = cpu;
	}

	//! Gives the CPU to replacement (when not null) and suspends the caller.
	inline void switchTo(WorkerThread *replacement)
	{
		assert(getCurrentWorkerThread() == this);
		assert(replacement != this);
		assert(_cpu != nullptr);
		if (replacement != nullptr)
			replacement->resume(_cpu, false);
		suspend();
	}
};

#endif // KORDO_WORKER_THREAD_HPP
