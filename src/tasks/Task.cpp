/*
 * Holds the out-of-line steps of a task's life: the onready step before queueing, the run of its
 * body, the delayed release of a wait-flag task, and destruction. The steps that can race with
 * events or children end in a counter decrement, whose result tells the caller to carry on with
 * the task or leave it to another party.
 */
#include <cassert>
#include <cstdint>
#include <new>

#include "Task.hpp"
#include "dependencies/linear-regions-fragmented/CPUDependencyData.hpp"
#include "dependencies/linear-regions-fragmented/DataAccessRegistration.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"

SymbolRepresentation Task::emptySymbol;

Task::~Task()
{
	_hwCounters.shutdown();

	// The symbols depend on nothing else of the task.
	if (_distributedSymbolCount == 0)
		return;
	// With no distributed symbols _symbolInfo points to the shared emptySymbol, which must outlive
	// the task; from here on it is the task's own array.
	for (size_t i = _distributedSymbolCount; i > 0; i--)
		_distSymbolInfo[i - 1].~DistributedSymbol();
	for (size_t i = _symbolCount; i > 0; i--)
		_symbolInfo[i - 1].~SymbolRepresentation();
	// One free covers both arrays, since _distSymbolInfo points into the same area.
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

// With two live children and no blockers, markAsBlocked takes the countdown from 3 to 2 and this
// returns false. Another thread may then complete the task, so it is not touched after that.
bool Task::markAsFinishedDelayed(ComputePlace *computePlace)
{
	CPUDependencyData hpDependencyData;
	DataAccessRegistration::handleEnterTaskwait(this, nullptr, hpDependencyData);
	if (!markAsBlocked())
		return false;

	// No child is live: the delayed release ends right here.
	completeDelayedRelease();
	DataAccessRegistration::handleExitTaskwait(this, computePlace, hpDependencyData);
	markAsUnblocked();

	return decreaseReleaseCount(1);
}

// Completes what markAsFinishedDelayed left open, taking back the unit given up there.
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

	// The action must not run again once its step has completed.
	if (isOnreadyCompleted())
		return true;

	if (hasOnready()) {
		runOnready(thread);
		// Events the action registered keep the count above zero; the
		// event path completes the onready step and queues the task.
		if (!decreaseReleaseCount(1))
			return false;
		// The own unit was just spent, and markAsFinished will take it again after the body.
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
