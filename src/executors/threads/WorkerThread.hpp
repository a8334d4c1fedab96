#ifndef KORDO_WORKER_THREAD_HPP
#define KORDO_WORKER_THREAD_HPP

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <random>
#include <typeinfo>

#include <InstrumentThreadLocalData.hpp>

#include "WorkerThreadBase.hpp"
#include "hardware-counters/ThreadHardwareCounters.hpp"
#include "memory/allocator/BlockPool.hpp"

class Task;

//! A host worker: runs its CPU's tasks in the loop of body.
//!
//! Only the thread itself writes _task, _replacementCount and its random
//! engine; other threads read _task of a parked worker only to check that it
//! is null (ordered by the lock of the idle list the worker parked in).
//! Workers are created by the thread manager, which also destroys them after
//! joining them at shutdown.
class WorkerThread : public WorkerThreadBase {
	//! What the dependency engine may keep per worker; nothing so far.
	struct DependencyDomain {
	};

	//! The minimal-standard generator, with 32-bit state.
	typedef std::linear_congruential_engine<uint32_t, 16807, 0, 2147483647> immediate_successor_generator_t;

	//! The task being run; null between tasks.
	Task *_task;

	//! The NUMA domain of the CPU the worker was created for: the idle list
	//! it always parks in.
	size_t _originalNumaNode;

	DependencyDomain _dependencyDomain;
	Instrument::ThreadLocalData _instrumentationData;
	ThreadHardwareCounters _hwCounters;

	//! Tasks running nested on this thread in place of its own.
	size_t _replacementCount;

	//! Decides whether the CPU's immediate successor runs here; default
	//! seed, so every worker draws the same sequence.
	immediate_successor_generator_t _ISGenerator;
	std::uniform_real_distribution<float> _ISDistribution;

	//! Task blocks and access objects this worker freed, for its next ones;
	//! touched only by the worker while its body runs (the thread's current
	//! cache), and emptied into the shared depot when the worker is
	//! destroyed, after it was joined.
	BlockPool::Cache _blockCache;

	static constexpr size_t _maxReplaceCount = 16;

	//! Workers that have started.
	static std::atomic<uint64_t> _initializedThreads;

	//! The new thread's set-up, up to its first resume.
	void initialize();

public:
	//! Creates the worker for cpu (not null) and starts its thread, which
	//! waits until somebody resumes it.
	WorkerThread(CPU *cpu);

	//! Only after the thread was joined (or never ran).
	~WorkerThread();

	//! The worker loop.
	void body() override;

	//! Runs _task (not null) on cpu (not null) through its body, finish and
	//! disposal; the second argument is not used.
	void handleTask(CPU *cpu, bool = true);

	//! Runs task (not null, not the current one) nested on this thread,
	//! then restores the current task.
	void handleTask(CPU *cpu, Task *task);

	//! The body and the finishing protocol of _task on cpu.
	void executeTask(CPU *cpu);

	inline Task *getTask() const
	{
		return _task;
	}

	//! No task may be set.
	inline void setTask(Task *task)
	{
		assert(_task == nullptr);
		_task = task;
	}

	//! The task (possibly null); _task becomes null.
	inline Task *unassignTask()
	{
		Task *task = _task;
		_task = nullptr;
		return task;
	}

	inline size_t getOriginalNumaNode() const
	{
		return _originalNumaNode;
	}

	inline Instrument::ThreadLocalData &getInstrumentationData()
	{
		return _instrumentationData;
	}

	inline ThreadHardwareCounters &getHardwareCounters()
	{
		return _hwCounters;
	}

	inline DependencyDomain *getDependencyDomain()
	{
		return &_dependencyDomain;
	}

	//! Whether one more task may run nested in place of the current one.
	inline bool isTaskReplaceable() const
	{
		return _replacementCount < _maxReplaceCount;
	}

	//! Runs task in place of the current task, one level deeper.
	inline void replaceTask(Task *task)
	{
		_replacementCount++;
		assert(_replacementCount <= _maxReplaceCount);
		_task = task;
	}

	//! Undoes one replaceTask, making task current again.
	inline void restoreTask(Task *task)
	{
		assert(_replacementCount > 0);
		_replacementCount--;
		_task = task;
	}

	//! The calling thread's worker: its kernel-level thread when that is
	//! exactly a WorkerThread; null on every other thread.
	static inline WorkerThread *getCurrentWorkerThread()
	{
		KernelLevelThread *thread = getCurrentKernelLevelThread();
		if (thread == nullptr || typeid(*thread) != typeid(WorkerThread))
			return nullptr;
		return static_cast<WorkerThread *>(thread);
	}

	//! The task the calling worker runs, or null when the caller is no
	//! worker or runs none.
	static inline Task *getCurrentTask()
	{
		WorkerThread *current = getCurrentWorkerThread();
		return (current == nullptr) ? nullptr : current->_task;
	}

	//! Workers that have started so far.
	static inline uint64_t getInitializedThreads()
	{
		return _initializedThreads.load(std::memory_order_relaxed);
	}
};

#endif // KORDO_WORKER_THREAD_HPP
