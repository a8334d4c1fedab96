#ifndef KORDO_TASK_HPP
#define KORDO_TASK_HPP

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include <InstrumentTaskId.hpp>

#include "dependencies/linear-regions-fragmented/TaskDataAccesses.hpp"
#include "dependencies/linear-regions-fragmented/TaskDataAccessesInfo.hpp"
#include "hardware-counters/TaskHardwareCounters.hpp"
#include "hardware/device/DeviceEnvironment.hpp"
#include "kordo/task-info-registration.h"
#include "kordo/task-instantiation.h"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"
#include "scheduling/ReadyTaskHint.hpp"
#include "tasks/SymbolRepresentation.hpp"

class Accelerator;
class AcceleratorStream;
class ComputePlace;
class MemoryPlace;
class StreamFunctionCallback;
class TaskInfoData;
class TaskStatistics;
class WorkerThread;

// One task instance, from creation to disposal.
//
// The task's life is four atomic counters; every transition is one
// sequentially consistent read-modify-write whose returned value decides the
// boolean result, so of several racing parties exactly one sees a counter
// reach zero and takes the next step (queueing, releasing or disposing the
// task).  No lock is held across steps.
//
// - _countdownToBeWokenUp: 1 for the task's own execution + 1 per live child
//   + 1 per taskwait blocker of the dependency system.  Zero means nothing
//   is left that the task could be waiting for.
// - _removalCount: 1 for the task's own release + 1 per undisposed child +
//   removal blockers of the dependency system.  Zero means it may be
//   disposed of.
// - _predecessorCount: unsatisfied accesses.  Zero means ready.
// - _countdownToRelease: 1 + outstanding external events.  Zero means its
//   accesses may be released.
//
// Everything else is written by whoever owns the task at that stage (the
// creator before submission, the running worker, the finisher) and is not
// locked.  _thread is atomic because other threads look at it.
//
// Flags: the creation flags are fixed by the constructor and never written
// again, so any thread may read them at any time.  Only two flags change
// once the task is published, each in an atomic of its own so that its
// writer (another thread than the readers, often) never rewrites the
// others: the wait flag, cleared by whoever completes the delayed release,
// and the onready flag, set by the worker that takes the task or by the
// thread that fulfils the last event of its onready action.  Their loads and
// stores are relaxed: every reader that acts on them comes after the writer
// through one of the counters' sequentially consistent read-modify-writes
// (or the scheduler's hand-over of the task), which orders the store
// before the load; the atomics only make the unordered reads of other
// threads defined.
//
// The object never allocates itself: it is constructed in place inside its
// task block and destroyed in place at disposal.
class Task {
public:
	enum flag_bits {
		final_flag = 0,
		if0_flag,
		taskloop_flag,
		taskfor_flag,
		wait_flag,
		preallocated_args_block_flag,
		lint_verified_flag,
		taskiter_flag,
		taskiter_update_flag,
		non_runnable_flag,
		spawned_flag,
		remote_flag,
		stream_executor_flag,
		main_task_flag,
		onready_completed_flag,
		total_flags
	};

	typedef kordo_priority_t priority_t;
	typedef uint64_t deadline_t;

private:
	static inline size_t roundToAlignment(size_t size)
	{
		return (size + SymbolsAlignment - 1) & ~(SymbolsAlignment - 1);
	}

	// Members by size, largest first, so that the object has no holes: its
	// block is what a live task costs.  The counters that other threads
	// change share the lines of the 4-byte members.

	//! The arguments block the program fills; inside the task block unless
	//! the creator supplied it.
	void *_argsBlock;
	//! Size the program asked for, not rounded.
	size_t _argsBlockSize;
	kordo_task_info_t *_taskInfo;
	kordo_task_invocation_info_t *_taskInvokationInfo;

	//! Set once at submission, before the task is visible to anyone else.
	Task *_parent;

	//! Written by computePriority at submission.
	priority_t _priority;
	//! 0: none; else microseconds of the scheduler's clock.
	deadline_t _deadline;
	uint64_t _NUMAHint;

	//! symbolCount(_taskInfo) and distributedSymbolCount(_taskInfo)
	//! elements, inside the task block unless the constructor was given no
	//! room for them (_ownsSymbols: then on the heap).  A type without
	//! symbols has its one symbol, which stays empty (no access can name it),
	//! in emptySymbol, shared and never written, and no distributed symbols.
	SymbolRepresentation *_symbolInfo;
	DistributedSymbol *_distSymbolInfo;

	//! Written by the accelerator layer; meaningless before.
	Accelerator *_accel;

	//! The worker running the task; set and cleared by that worker.
	std::atomic<WorkerThread *> _thread;

	//! The place executing a device task.
	ComputePlace *_computePlace;
	//! Set by the worker before execution.
	MemoryPlace *_memoryPlace;

	//! Inside the task block, or null while monitoring is off.
	TaskStatistics *_taskStatistics;

	//! Set when the creator was a stream executor running a function.
	StreamFunctionCallback *_parentSpawnCallback;

	//! Set by the worker for a directory-managed execution.
	AcceleratorStream *_deviceAcceleratorStream;

	DeviceEnvironment _deviceEnvironment;
	TaskHardwareCounters _hwCounters;

	TaskDataAccesses _dataAccesses;

	//! See the class comment.
	std::atomic<int32_t> _countdownToBeWokenUp;
	std::atomic<int32_t> _removalCount;
	std::atomic<int32_t> _predecessorCount;
	std::atomic<int32_t> _countdownToRelease;

	//! Written by the scheduler when it queues the task.
	ReadyTaskHint _schedulingHint;

	//! Kept: a synthesised task type may be freed before the task's
	//! destructor has run to its end.
	uint32_t _symbolCount;
	uint32_t _distributedSymbolCount;

	//! 0 or more: the accelerator whose queue must be used; negative: any.
	int _accel_affinity;

	//! The creation flags but the two below, as bits of the word; written
	//! only by the constructor.
	const uint32_t _creationFlags;

	int _nestingLevel;

	bool _ownsSymbols;
	bool _ignoreDirectory;
	//! The wait flag: the release waits for the children.  Cleared by the
	//! thread that completes the delayed release.
	std::atomic<bool> _waitFlag;
	//! The onready step has completed.  Set by the worker that takes the
	//! task or by the thread that fulfils its onready action's last event.
	std::atomic<bool> _onreadyCompleted;

	Instrument::task_id_t _instrumentationTaskId;

	//! The one symbol of every task whose type has none.
	static SymbolRepresentation emptySymbol;

public:
	//! Constructed in place by task creation; parent is null there.
	Task(
		void *argsBlock,
		size_t argsBlockSize,
		kordo_task_info_t *taskInfo,
		kordo_task_invocation_info_t *taskInvokationInfo,
		Task *parent,
		Instrument::task_id_t instrumentationTaskId,
		size_t flags,
		const TaskDataAccessesInfo &taskAccessInfo,
		void *taskCountersAddress,
		void *taskStatistics,
		void *symbolsAddress = nullptr);

	//! Elements of _symbolInfo: the type's symbols, at least one.
	static inline size_t symbolCount(const kordo_task_info_t *taskInfo)
	{
		return (taskInfo != nullptr && taskInfo->num_symbols > 0) ? (size_t) taskInfo->num_symbols : 1;
	}

	//! Elements of _distSymbolInfo: the type's symbols.
	static inline size_t distributedSymbolCount(const kordo_task_info_t *taskInfo)
	{
		return (taskInfo != nullptr && taskInfo->num_symbols > 0) ? (size_t) taskInfo->num_symbols : 0;
	}

	//! Bytes of the symbol area for a task of that type, every part on an
	//! alignment boundary (SymbolsAlignment below).
	static inline size_t symbolsSize(const kordo_task_info_t *taskInfo)
	{
		return symbolsSize(symbolCount(taskInfo), distributedSymbolCount(taskInfo));
	}

	//! None when the type has no symbols: its one symbol is emptySymbol.
	static inline size_t symbolsSize(size_t symbols, size_t distributedSymbols)
	{
		if (distributedSymbols == 0)
			return 0;
		return roundToAlignment(symbols * sizeof(SymbolRepresentation))
			+ roundToAlignment(distributedSymbols * sizeof(DistributedSymbol));
	}

	//! Bytes of this task's symbol area.
	inline size_t getSymbolsSize() const
	{
		return symbolsSize(_symbolCount, _distributedSymbolCount);
	}

	//! The boundary of the symbol area's parts.
	static constexpr size_t SymbolsAlignment = (alignof(SymbolRepresentation) > alignof(DistributedSymbol)) ?
		alignof(SymbolRepresentation) : alignof(DistributedSymbol);

	//! Shuts the counters down, then the members go in reverse order.
	virtual ~Task();

	Task(const Task &) = delete;
	Task &operator=(const Task &) = delete;

	// Virtual operations, in slot order.

	//! Runs the one implementation with the arguments block, the device
	//! environment and the translation table.
	virtual void body(kordo_address_translation_entry_t *translationTable = nullptr);

	//! Runs register_depinfo with the task as handler.
	virtual void registerDependencies(bool discrete = false);

	virtual bool isDisposable() const
	{
		return true;
	}

	virtual bool isTaskloopSource() const
	{
		return false;
	}

	virtual void increaseMaxChildDependencies()
	{
	}

	// Wake-up countdown.

	//! Counts a new child as live and undisposed.
	inline void addChild(Task *)
	{
		_countdownToBeWokenUp.fetch_add(1, std::memory_order_seq_cst);
		_removalCount.fetch_add(1, std::memory_order_seq_cst);
	}

	//! True when the countdown reaches zero.
	inline bool finishChild()
	{
		int32_t countdown = _countdownToBeWokenUp.fetch_sub(1, std::memory_order_seq_cst) - 1;
		assert(countdown >= 0);
		return countdown == 0;
	}

	//! Gives up the task's own unit for a wait; true when nothing is left to
	//! wait for.
	inline bool markAsBlocked()
	{
		int32_t countdown = _countdownToBeWokenUp.fetch_sub(1, std::memory_order_seq_cst) - 1;
		assert(countdown >= 0);
		return countdown == 0;
	}

	//! Takes the own unit back; true when the value before was zero.
	inline bool markAsUnblocked()
	{
		return _countdownToBeWokenUp.fetch_add(1, std::memory_order_seq_cst) == 0;
	}

	inline void increaseBlockingCount()
	{
		_countdownToBeWokenUp.fetch_add(1, std::memory_order_seq_cst);
	}

	inline bool decreaseBlockingCount()
	{
		int32_t countdown = _countdownToBeWokenUp.fetch_sub(1, std::memory_order_seq_cst) - 1;
		assert(countdown >= 0);
		return countdown == 0;
	}

	inline bool canBeWokenUp() const
	{
		return _countdownToBeWokenUp.load(std::memory_order_seq_cst) == 0;
	}

	inline int getPendingChildTasks() const
	{
		return _countdownToBeWokenUp.load(std::memory_order_seq_cst) - 1;
	}

	// Removal countdown.

	inline void increaseRemovalBlockingCount()
	{
		_removalCount.fetch_add(1, std::memory_order_seq_cst);
	}

	//! True when the task may be disposed of.
	inline bool decreaseRemovalBlockingCount()
	{
		int32_t count = _removalCount.fetch_sub(1, std::memory_order_seq_cst) - 1;
		assert(count >= 0);
		return count == 0;
	}

	inline bool removeChild(Task *)
	{
		return decreaseRemovalBlockingCount();
	}

	inline bool doesNotNeedToBlockForChildren() const
	{
		return _removalCount.load(std::memory_order_seq_cst) == 1;
	}

	//! After the task finished and released its accesses; true obliges the
	//! caller to dispose of it.
	inline bool markAsReleased()
	{
		assert(_thread.load(std::memory_order_relaxed) == nullptr && "_thread == nullptr");
		assert(_computePlace == nullptr);
		return decreaseRemovalBlockingCount();
	}

	//! With a parent: true when this made the parent disposable.  Without:
	//! true when the task's own removal count is zero.
	inline bool unlinkFromParent()
	{
		if (_parent != nullptr)
			return _parent->removeChild(this);
		return _removalCount.load(std::memory_order_seq_cst) == 0;
	}

	// Predecessors.

	inline void increasePredecessors(int amount = 1)
	{
		_predecessorCount.fetch_add(amount, std::memory_order_seq_cst);
	}

	//! True when the task became ready.
	inline bool decreasePredecessors(int amount = 1)
	{
		int32_t res = _predecessorCount.fetch_sub(amount, std::memory_order_seq_cst) - amount;
		assert(res >= 0);
		return res == 0;
	}

	inline int getPredecessorCount() const
	{
		return _predecessorCount.load(std::memory_order_seq_cst);
	}

	// Release countdown.

	inline void increaseReleaseCount(int amount = 1)
	{
		assert(_countdownToRelease.load(std::memory_order_seq_cst) > 0 && "_countdownToRelease > 0");
		_countdownToRelease.fetch_add(amount, std::memory_order_seq_cst);
	}

	//! Raises the countdown by amount unless the sum would not fit in its
	//! int, which would turn it negative; false then, and nothing changes.
	//! Concurrent decreases only make room, so the loop ends.
	inline bool tryIncreaseReleaseCount(uint64_t amount)
	{
		int32_t current = _countdownToRelease.load(std::memory_order_seq_cst);
		do {
			assert(current > 0 && "_countdownToRelease > 0");
			if (amount > (uint64_t) (std::numeric_limits<int32_t>::max() - current))
				return false;
		} while (!_countdownToRelease.compare_exchange_weak(current, current + (int32_t) amount, std::memory_order_seq_cst));
		return true;
	}

	//! True when the task's accesses may be released.  Below zero the
	//! program took away more events than it added: fatal.
	inline bool decreaseReleaseCount(int amount = 1)
	{
		int32_t count = _countdownToRelease.fetch_sub(amount, std::memory_order_seq_cst) - amount;
		if (__builtin_expect(count < 0, 0))
			failEventCounterBelowZero();
		return count == 0;
	}

	inline void resetReleaseCount()
	{
		assert(_countdownToRelease.load(std::memory_order_seq_cst) == 0 && "_countdownToRelease == 0");
		_countdownToRelease.store(1, std::memory_order_seq_cst);
	}

	inline int getReleaseCount() const
	{
		return _countdownToRelease.load(std::memory_order_seq_cst);
	}

	// Life cycle.

	//! Links the task under parent and counts it there.
	inline void setParent(Task *parent)
	{
		assert(parent != nullptr);
		_parent = parent;
		_parent->addChild(this);
		_nestingLevel = _parent->getNestingLevel() + 1;
	}

	inline Task *getParent() const
	{
		return _parent;
	}

	inline void setThread(WorkerThread *thread)
	{
		assert(thread != nullptr);
		assert(_thread.load(std::memory_order_relaxed) == nullptr && "_thread == nullptr");
		// Relaxed: the worker that binds itself is the only writer while it
		// runs the task; others read it only after synchronising on a counter.
		_thread.store(thread, std::memory_order_relaxed);
	}

	inline WorkerThread *getThread() const
	{
		return _thread.load(std::memory_order_relaxed);
	}

	//! Host tasks: no thread bound.  Device tasks: no compute place bound.
	inline bool hasFinished() const
	{
		if (getDeviceType() == kordo_host_device)
			return _thread.load(std::memory_order_relaxed) == nullptr;
		return _computePlace == nullptr;
	}

	//! After the body returned: true when the task may release its accesses
	//! now (the caller then unregisters them, calls
	//! TaskFinalization::taskFinished, markAsReleased and on true
	//! TaskFinalization::disposeTask).  False: events or children are
	//! pending and another party completes the task.  Inline but for the
	//! delayed release.
	inline bool markAsFinished(ComputePlace *computePlace)
	{
		_thread.store(nullptr, std::memory_order_relaxed);
		_computePlace = nullptr;
		if (mustDelayRelease())
			return markAsFinishedDelayed(computePlace);
		return decreaseReleaseCount(1);
	}

	//! The last child of a finished wait-flag task finished: ends the delayed
	//! release.  True when the task may release its accesses now.
	bool markAllChildrenAsFinished(ComputePlace *computePlace);

	// Onready.

	inline bool hasOnready() const
	{
		return _taskInfo != nullptr && _taskInfo->onready_action != nullptr;
	}

	//! True when the task may be queued now; false when its onready action
	//! left events pending.
	bool handleOnready(WorkerThread *thread);

	//! Runs the onready action in the context of this task on thread.
	void runOnready(WorkerThread *thread);

	inline void completeOnready()
	{
		setCompletedOnready();
		resetReleaseCount();
	}

	inline bool isOnreadyCompleted() const
	{
		// Relaxed: ordered by the hand-over (see the class comment).
		return _onreadyCompleted.load(std::memory_order_relaxed);
	}

	inline void setCompletedOnready()
	{
		_onreadyCompleted.store(true, std::memory_order_relaxed);
	}

	// Delayed release.

	inline bool mustDelayRelease() const
	{
		// Relaxed: ordered by the counters (see the class comment).
		return _waitFlag.load(std::memory_order_relaxed);
	}

	inline void setDelayedRelease(bool delayedReleaseValue)
	{
		_waitFlag.store(delayedReleaseValue, std::memory_order_relaxed);
	}

	inline void completeDelayedRelease()
	{
		assert(mustDelayRelease() && "_flags[wait_flag]");
		_waitFlag.store(false, std::memory_order_relaxed);
	}

	// Priority, deadline, hints.

	//! False (priority unchanged) when the type has no get_priority.
	inline bool computePriority()
	{
		assert(_taskInfo != nullptr);
		assert(_argsBlock != nullptr);
		if (_taskInfo->get_priority == nullptr)
			return false;
		_taskInfo->get_priority(_argsBlock, &_priority);
		return true;
	}

	inline priority_t getPriority() const
	{
		return _priority;
	}

	inline void setDeadline(deadline_t deadline)
	{
		_deadline = deadline;
	}

	inline deadline_t getDeadline() const
	{
		return _deadline;
	}

	inline bool hasDeadline() const
	{
		return _deadline != 0;
	}

	inline void setSchedulingHint(ReadyTaskHint hint)
	{
		_schedulingHint = hint;
	}

	inline ReadyTaskHint getSchedulingHint() const
	{
		return _schedulingHint;
	}

	inline uint64_t computeNUMAAffinity(ComputePlace *computePlace)
	{
		_NUMAHint = _dataAccesses.computeNUMAAffinity(computePlace);
		return _NUMAHint;
	}

	inline uint64_t getNUMAHint() const
	{
		return _NUMAHint;
	}

	// Task type.

	inline bool hasCode() const
	{
		assert(_taskInfo != nullptr);
		assert(_taskInfo->implementation_count == 1);
		return _taskInfo->implementations[0].run != nullptr;
	}

	inline bool hasCost() const
	{
		return _taskInfo != nullptr
			&& _taskInfo->implementations != nullptr
			&& _taskInfo->implementations[0].get_constraints != nullptr;
	}

	inline size_t getCost() const
	{
		if (!hasCost())
			return 1;
		kordo_task_constraints_t constraints;
		constraints.cost = 0;
		_taskInfo->implementations[0].get_constraints(_argsBlock, &constraints);
		return constraints.cost;
	}

	inline TaskInfoData *getTaskInfoData() const
	{
		if (_taskInfo == nullptr)
			return nullptr;
		return static_cast<TaskInfoData *>(_taskInfo->task_type_data);
	}

	inline int getDeviceType() const
	{
		assert(_taskInfo != nullptr);
		assert(_taskInfo->implementations != nullptr);
		return _taskInfo->implementations[0].device_type_id;
	}

	inline kordo_task_implementation_info_t *getImplementations() const
	{
		assert(_taskInfo != nullptr);
		return _taskInfo->implementations;
	}

	inline int getNumSymbols() const
	{
		assert(_taskInfo != nullptr);
		return _taskInfo->num_symbols;
	}

	// Symbols.

	inline TaskSymbols<SymbolRepresentation> getSymbolInfo() const
	{
		return TaskSymbols<SymbolRepresentation>(_symbolInfo, _symbolCount);
	}

	inline TaskSymbols<DistributedSymbol> getDistSymbolInfo() const
	{
		return TaskSymbols<DistributedSymbol>(_distSymbolInfo, _distributedSymbolCount);
	}

	//! index comes from the program's registration code: one at or past
	//! the type's number of symbols is fatal, before anything is written.
	inline void addAccessToSymbol(int index, const DataAccessRegion &region, DataAccessType type)
	{
		assert(index >= 0);
		if (__builtin_expect((uint32_t) index >= _distributedSymbolCount, 0))
			failSymbolIndex(index);
		assert((uint32_t) index < _symbolCount);
		_distSymbolInfo[index].startAddress = region.getStartAddress();
		_distSymbolInfo[index].size = region.getSize();
		_symbolInfo[index].addDataAccess(region, type);
	}

	// Misuse of the C interface, out of line: the checks that lead here cost
	// one branch on the inline paths.

	//! Fatal: the program took away more events than the task had.
	[[noreturn]] __attribute__((cold, noinline)) void failEventCounterBelowZero() const;

	// Plain accessors.

	inline void *getArgsBlock() const
	{
		return _argsBlock;
	}

	inline void setArgsBlock(void *argsBlock)
	{
		_argsBlock = argsBlock;
	}

	inline size_t getArgsBlockSize() const
	{
		return _argsBlockSize;
	}

	inline void setArgsBlockSize(size_t argsBlockSize)
	{
		_argsBlockSize = argsBlockSize;
	}

	inline kordo_task_info_t *getTaskInfo() const
	{
		return _taskInfo;
	}

	//! The name of the task in messages: its type's label, else the type's
	//! declaration source.
	const char *getLabel() const;

	inline kordo_task_invocation_info_t *getTaskInvokationInfo() const
	{
		return _taskInvokationInfo;
	}

	inline TaskDataAccesses &getDataAccesses()
	{
		return _dataAccesses;
	}

	inline const TaskDataAccesses &getDataAccesses() const
	{
		return _dataAccesses;
	}

	inline const Instrument::task_id_t &getInstrumentationTaskId() const
	{
		return _instrumentationTaskId;
	}

	inline ComputePlace *getComputePlace() const
	{
		return _computePlace;
	}

	inline void setComputePlace(ComputePlace *computePlace)
	{
		_computePlace = computePlace;
	}

	inline MemoryPlace *getMemoryPlace() const
	{
		return _memoryPlace;
	}

	inline void setMemoryPlace(MemoryPlace *memoryPlace)
	{
		_memoryPlace = memoryPlace;
	}

	inline bool hasMemoryPlace() const
	{
		return _memoryPlace != nullptr;
	}

	inline DeviceEnvironment &getDeviceEnvironment()
	{
		return _deviceEnvironment;
	}

	inline TaskStatistics *getTaskStatistics() const
	{
		return _taskStatistics;
	}

	inline TaskHardwareCounters &getHardwareCounters()
	{
		return _hwCounters;
	}

	inline Accelerator *getAccelerator() const
	{
		return _accel;
	}

	inline void setAccelerator(Accelerator *accel)
	{
		_accel = accel;
	}

	inline bool ignoreDirectory() const
	{
		return _ignoreDirectory;
	}

	inline void setIgnoreDirectory(bool ignoreDirectory)
	{
		_ignoreDirectory = ignoreDirectory;
	}

	inline int getAccelAffinity() const
	{
		return _accel_affinity;
	}

	inline void setAccelAffinity(int accelAffinity)
	{
		_accel_affinity = accelAffinity;
	}

	inline AcceleratorStream *getAcceleratorStream() const
	{
		return _deviceAcceleratorStream;
	}

	inline void setAcceleratorStream(AcceleratorStream *stream)
	{
		_deviceAcceleratorStream = stream;
	}

	inline StreamFunctionCallback *getParentSpawnCallback() const
	{
		return _parentSpawnCallback;
	}

	inline void setParentSpawnCallback(StreamFunctionCallback *callback)
	{
		_parentSpawnCallback = callback;
	}

	inline int getNestingLevel() const
	{
		return _nestingLevel;
	}

	// Flags.

	//! The whole set as a word: bit i is flag i.
	inline size_t getFlags() const
	{
		return (size_t) _creationFlags
			| ((size_t) mustDelayRelease() << wait_flag)
			| ((size_t) isOnreadyCompleted() << onready_completed_flag);
	}

	inline bool isFinal() const
	{
		return hasCreationFlag(final_flag);
	}

	inline bool isIf0() const
	{
		return hasCreationFlag(if0_flag);
	}

	inline bool isTaskloop() const
	{
		return hasCreationFlag(taskloop_flag);
	}

	inline bool hasPreallocatedArgsBlock() const
	{
		return hasCreationFlag(preallocated_args_block_flag);
	}

	inline bool isSpawned() const
	{
		return hasCreationFlag(spawned_flag);
	}

	inline bool isRemote() const
	{
		return hasCreationFlag(remote_flag);
	}

	inline bool isStreamExecutor() const
	{
		return hasCreationFlag(stream_executor_flag);
	}

	inline bool isMainTask() const
	{
		return hasCreationFlag(main_task_flag);
	}

	inline bool isRunnable() const
	{
		return !hasCreationFlag(non_runnable_flag);
	}

private:
	[[noreturn]] __attribute__((cold, noinline)) void failSymbolIndex(int index) const;

	//! markAsFinished of a task with the wait flag: the delayed release
	//! begins, and ends at once when no child is live.
	bool markAsFinishedDelayed(ComputePlace *computePlace);

	//! The flags that _creationFlags keeps: every flag but the two that
	//! change after publication.
	static constexpr size_t creationFlagsMask = ((((size_t) 1) << total_flags) - 1)
		& ~(((size_t) 1) << wait_flag) & ~(((size_t) 1) << onready_completed_flag);

	inline bool hasCreationFlag(flag_bits flag) const
	{
		return (_creationFlags >> flag) & 1;
	}
};

// Inline: creation is on every task's path, and the call would pass eleven
// arguments.
inline Task::Task(
	void *argsBlock,
	size_t argsBlockSize,
	kordo_task_info_t *taskInfo,
	kordo_task_invocation_info_t *taskInvokationInfo,
	Task *parent,
	Instrument::task_id_t instrumentationTaskId,
	size_t flags,
	const TaskDataAccessesInfo &taskAccessInfo,
	void *taskCountersAddress,
	void *taskStatistics,
	void *symbolsAddress
) :
	_argsBlock(argsBlock),
	_argsBlockSize(argsBlockSize),
	_taskInfo(taskInfo),
	_taskInvokationInfo(taskInvokationInfo),
	_parent(nullptr),
	_priority(0),
	_deadline(0),
	_NUMAHint(~(uint64_t) 0),
	_symbolInfo(nullptr),
	_distSymbolInfo(nullptr),
	_accel(nullptr),
	_thread(nullptr),
	_computePlace(nullptr),
	_memoryPlace(nullptr),
	_taskStatistics(static_cast<TaskStatistics *>(taskStatistics)),
	_parentSpawnCallback(nullptr),
	_deviceAcceleratorStream(nullptr),
	_deviceEnvironment(),
	_hwCounters(taskCountersAddress),
	_dataAccesses(taskAccessInfo),
	_countdownToBeWokenUp(1),
	_removalCount(1),
	_predecessorCount(0),
	_countdownToRelease(1),
	_schedulingHint(NO_HINT),
	_symbolCount((uint32_t) symbolCount(taskInfo)),
	_distributedSymbolCount((uint32_t) distributedSymbolCount(taskInfo)),
	_accel_affinity(-1),
	// Bits beyond the last flag are dropped.
	_creationFlags((uint32_t) (flags & creationFlagsMask)),
	_nestingLevel(0),
	_ownsSymbols(symbolsAddress == nullptr && _distributedSymbolCount > 0),
	_ignoreDirectory(false),
	_waitFlag((flags >> wait_flag) & 1),
	_onreadyCompleted((flags >> onready_completed_flag) & 1),
	_instrumentationTaskId(instrumentationTaskId)
{
	const size_t symbols = _symbolCount;
	const size_t distributedSymbols = _distributedSymbolCount;
	if (distributedSymbols == 0) {
		assert(symbols == 1);
		_symbolInfo = &emptySymbol;
	} else {
		char *area = (char *) symbolsAddress;
		if (_ownsSymbols)
			area = (char *) MemoryAllocator::alloc(getSymbolsSize());
		assert(((uintptr_t) area & (SymbolsAlignment - 1)) == 0);

		_symbolInfo = (SymbolRepresentation *) area;
		for (size_t i = 0; i < symbols; i++)
			new (&_symbolInfo[i]) SymbolRepresentation();
		_distSymbolInfo = (DistributedSymbol *) (area + roundToAlignment(symbols * sizeof(SymbolRepresentation)));
		for (size_t i = 0; i < distributedSymbols; i++)
			new (&_distSymbolInfo[i]) DistributedSymbol();
	}

	if (parent != nullptr)
		setParent(parent);
}

#endif // KORDO_TASK_HPP
