#include <cassert>
#include <cstdint>
#include <new>

#include "Task.hpp"
#include "dependencies/linear-regions-fragmented/CPUDependencyData.hpp"
#include "dependencies/linear-regions-fragmented/DataAccessRegistration.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"

Task::Task(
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
	_countdownToBeWokenUp(1),
	_removalCount(1),
	_parent(nullptr),
	_priority(0),
	_deadline(0),
	_schedulingHint(NO_HINT),
	_NUMAHint(~(uint64_t) 0),
	_symbolInfo(nullptr),
	_distSymbolInfo(nullptr),
	_symbolCount((uint32_t) symbolCount(taskInfo)),
	_distributedSymbolCount((uint32_t) distributedSymbolCount(taskInfo)),
	_ownsSymbols(symbolsAddress == nullptr),
	_accel(nullptr),
	_ignoreDirectory(false),
	_accel_affinity(-1),
	_thread(nullptr),
	_dataAccesses(taskAccessInfo),
	// Bits beyond the last flag are dropped.
	_creationFlags((uint32_t) (flags & creationFlagsMask)),
	_waitFlag((flags >> wait_flag) & 1),
	_onreadyCompleted((flags >> onready_completed_flag) & 1),
	_predecessorCount(0),
	_instrumentationTaskId(instrumentationTaskId),
	_computePlace(nullptr),
	_memoryPlace(nullptr),
	_deviceEnvironment(),
	_countdownToRelease(1),
	_taskStatistics(static_cast<TaskStatistics *>(taskStatistics)),
	_hwCounters(taskCountersAddress),
	_parentSpawnCallback(nullptr),
	_nestingLevel(0),
	_deviceAcceleratorStream(nullptr)
{
	const size_t symbols = _symbolCount;
	const size_t distributedSymbols = _distributedSymbolCount;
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

	if (parent != nullptr)
		setParent(parent);
}

Task::~Task()
{
	_hwCounters.shutdown();

	// The symbols depend on nothing else of the task.
	for (size_t i = _distributedSymbolCount; i > 0; i--)
		_distSymbolInfo[i - 1].~DistributedSymbol();
	for (size_t i = _symbolCount; i > 0; i--)
		_symbolInfo[i - 1].~SymbolRepresentation();
	if (_ownsSymbols)
		MemoryAllocator::free(_symbolInfo, getSymbolsSize());
}

void Task::body(kordo_address_translation_entry_t *translationTable)
{
	assert(_taskInfo->implementation_count == 1);
	assert(hasCode());
	_taskInfo->implementations[0].run(_argsBlock, (void *) &_deviceEnvironment, translationTable);
}

void Task::registerDependencies(bool)
{
	assert(_taskInfo != nullptr);
	assert(_taskInfo->register_depinfo != nullptr);
	_taskInfo->register_depinfo(_argsBlock, nullptr, this);
}

bool Task::markAsFinished(ComputePlace *computePlace)
{
	_thread.store(nullptr, std::memory_order_relaxed);
	_computePlace = nullptr;

	if (mustDelayRelease()) {
		CPUDependencyData hpDependencyData;
		DataAccessRegistration::handleEnterTaskwait(this, nullptr, hpDependencyData);
		if (!markAsBlocked())
			return false;

		// No child is live: the delayed release ends right here.
		completeDelayedRelease();
		DataAccessRegistration::handleExitTaskwait(this, computePlace, hpDependencyData);
		markAsUnblocked();
	}

	return decreaseReleaseCount(1);
}

bool Task::markAllChildrenAsFinished(ComputePlace *computePlace)
{
	assert(_thread.load(std::memory_order_relaxed) == nullptr && "_thread == nullptr");

	CPUDependencyData hpDependencyData;
	completeDelayedRelease();
	DataAccessRegistration::handleExitTaskwait(this, computePlace, hpDependencyData);
	markAsUnblocked();

	return decreaseReleaseCount(1);
}

bool Task::handleOnready(WorkerThread *thread)
{
	assert(_predecessorCount.load(std::memory_order_seq_cst) == 0 && "_predecessorCount == 0");

	if (isOnreadyCompleted())
		return true;

	if (hasOnready()) {
		runOnready(thread);
		// Events the action registered keep the count above zero; the
		// event path completes the onready step and queues the task.
		if (!decreaseReleaseCount(1))
			return false;
		resetReleaseCount();
	}

	setCompletedOnready();
	return true;
}

void Task::runOnready(WorkerThread *thread)
{
	assert(thread != nullptr);
	assert(_taskInfo != nullptr);
	assert(_taskInfo->onready_action != nullptr);

	// Event calls made by the action address the current task, so the
	// action runs as this task.
	Task *previous = thread->unassignTask();
	thread->setTask(this);
	_taskInfo->onready_action(_argsBlock);
	thread->unassignTask();
	if (previous != nullptr)
		thread->setTask(previous);
}

const char *Task::getLabel() const
{
	if (_taskInfo == nullptr || _taskInfo->implementations == nullptr)
		return "(no task type)";
	const kordo_task_implementation_info_t &implementation = _taskInfo->implementations[0];
	return (implementation.task_type_label != nullptr) ? implementation.task_type_label : implementation.declaration_source;
}

void Task::failEventCounterBelowZero() const
{
	FatalErrorHandler::fail("The event counter of task ", getLabel(), " was decreased below zero");
}

void Task::failSymbolIndex(int index) const
{
	FatalErrorHandler::fail("Task ", getLabel(), " declares an access to symbol ", index,
		", but its task type has ", _distributedSymbolCount, " symbols");
}
