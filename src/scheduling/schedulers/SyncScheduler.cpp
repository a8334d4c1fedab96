#include <cassert>
#include <sched.h>
#include <new>

#include <InstrumentScheduler.hpp>
#include <InstrumentWorkerThread.hpp>

#include "SyncScheduler.hpp"
#include "dependencies/DataTrackingSupport.hpp"
#include "executors/threads/CPUManager.hpp"
#include "hardware/HardwareInfo.hpp"
#include "hardware/places/CPU.hpp"
#include "lowlevel/SpinWait.hpp"
#include "scheduling/SchedulerSupport.hpp"
#include "tasks/Task.hpp"

SyncScheduler::SyncScheduler(uint64_t totalComputePlaces, kordo_device_t deviceType) :
	SyncScheduler(totalComputePlaces, deviceType,
		HardwareInfo::getMemoryPlaceCount(kordo_host_device),
		CPUManager::getMaxBusyIterations())
{
}

SyncScheduler::SyncScheduler(uint64_t totalComputePlaces, kordo_device_t deviceType, size_t numNUMAMemoryPlaces, size_t busyIterations) :
	_deviceType(deviceType),
	_scheduler(nullptr),
	_totalComputePlaces(totalComputePlaces),
	_totalAddQueues(numNUMAMemoryPlaces + 1),
	_lock(2 * totalComputePlaces),
	_addQueuesLocks(nullptr),
	_externalAddQueueLock(),
	_addQueues(nullptr),
	_addQueueCapacity(0),
	_drainInterval(0),
	_servingTasks(false),
	_maxServingIters(20 * totalComputePlaces),
	_currentBusyIters(0),
	_numBusyIters(busyIterations)
{
	assert(_totalComputePlaces >= 1);

	const uint64_t rounded = SchedulerSupport::roundToNextPowOf2(_totalComputePlaces);
	assert(SchedulerSupport::isPowOf2(rounded));
	_addQueueCapacity = 4 * rounded;
	_drainInterval = _addQueueCapacity / 4;

	// The last add queue has its own lock; the others one each.
	const size_t numaQueues = _totalAddQueues - 1;
	if (numaQueues > 0) {
		// The locks ask for 128-byte alignment, more than the runtime
		// allocator's cache line: the aligned global operator serves them, as
		// it serves the schedulers themselves.
		_addQueuesLocks = (TicketArraySpinLock *) ::operator new(
			numaQueues * sizeof(TicketArraySpinLock), std::align_val_t(alignof(TicketArraySpinLock)));
		for (size_t i = 0; i < numaQueues; ++i)
			new (&_addQueuesLocks[i]) TicketArraySpinLock(_totalComputePlaces);
	}

	_addQueues = (add_queue_t *) MemoryAllocator::allocAligned(_totalAddQueues * sizeof(add_queue_t));
	for (size_t i = 0; i < _totalAddQueues; ++i)
		new (&_addQueues[i]) add_queue_t(_addQueueCapacity);
}

SyncScheduler::~SyncScheduler()
{
	const size_t numaQueues = _totalAddQueues - 1;
	for (size_t i = 0; i < numaQueues; ++i)
		_addQueuesLocks[i].~TicketArraySpinLock();
	if (_addQueuesLocks != nullptr)
		::operator delete(_addQueuesLocks, numaQueues * sizeof(TicketArraySpinLock), std::align_val_t(alignof(TicketArraySpinLock)));

	for (size_t i = 0; i < _totalAddQueues; ++i) {
		assert(_addQueues[i].empty());
		_addQueues[i].~add_queue_t();
	}
	MemoryAllocator::freeAligned(_addQueues, _totalAddQueues * sizeof(add_queue_t));

	delete _scheduler;
}

void SyncScheduler::addReadyTasks(Task **tasks, size_t count, ComputePlace *computePlace, ReadyTaskHint hint)
{
	assert(computePlace == nullptr || computePlace->getType() == kordo_host_device);
	const size_t queueIndex = (computePlace != nullptr) ?
		static_cast<CPU *>(computePlace)->getNumaNodeId() : _totalAddQueues - 1;
	assert(queueIndex < _totalAddQueues);

	for (size_t i = 0; i < count; ++i) {
		Task *task = tasks[i];
		assert(task != nullptr);

		task->setComputePlace(computePlace);
		// Once refused, the batch's remaining tasks stay without the hint.
		if (hint == SIBLING_TASK_HINT && !DataTrackingSupport::shouldEnableIS(task))
			hint = NO_HINT;
		task->setSchedulingHint(hint);
		task->computeNUMAAffinity(computePlace);
	}

	// The tasks are visible to the lock holder from the push on.
	add_queue_t &queue = _addQueues[queueIndex];
	size_t pushed = 0;
	while (true) {
		lockAddQueue(queueIndex);
		// The push's release store of the write index pairs with the
		// holder's acquire load in consume_all, publishing the stores above.
		// One task, the usual case, takes the single push.
		if (count - pushed == 1)
			pushed += queue.push(tasks[pushed]) ? 1 : 0;
		else
			pushed += queue.push(tasks + pushed, count - pushed);
		unlockAddQueue(queueIndex);
		if (pushed == count)
			return;

		waitForRoom(queue);
	}
}

void SyncScheduler::waitForRoom(add_queue_t &queue)
{
	// Make room ourselves if nobody holds the lock; otherwise its holder
	// drains the queue at its next pass.  The wait polls the consumer's
	// index and the lock without writing anything they share (taking the
	// queue lock at every poll would), and the caller takes the queue lock
	// again only once there is room.
	while (true) {
		if (_lock.tryLock()) {
			processReadyTasks(false);
			_lock.unlock();
			break;
		}
		spinWait();
		if (queue.hasRoomHint())
			break;
	}
	spinWaitRelease();
}

void SyncScheduler::drainAddQueues(size_t first, bool fromServer)
{
	for (size_t i = first; i < _totalAddQueues; ++i) {
		add_queue_t &queue = _addQueues[i];
		if (queue.empty())
			continue;

		Instrument::enterProcessReadyTasks();
		if (fromServer)
			Instrument::workerProgressing();

		queue.consume_all([this](Task *task) {
			assert(task != nullptr);
			_scheduler->addReadyTask(task, task->getComputePlace(), task->getSchedulingHint());
			task->setComputePlace(nullptr);
		});

		Instrument::exitProcessReadyTasks();
	}
}

bool SyncScheduler::serveQueuedWaiters(bool spendBudget)
{
	size_t servingIters = 0;
	size_t servedSinceDrain = 0;
	bool servedTask = false;
	while (servingIters < _maxServingIters && !_lock.empty()) {
		const uint64_t waiting = _lock.front();
		assert(waiting < _totalComputePlaces);
		ComputePlace *waitingPlace = getComputePlace(waiting);
		assert(waitingPlace != nullptr);

		// A long pass drains as it goes, so that a producer filling its add
		// queue meanwhile finds room without waiting for the pass to end;
		// and a step that finds nothing looks at the add queues once more
		// before it gives up.
		if (servedSinceDrain >= _drainInterval) {
			processReadyTasks(true);
			servedSinceDrain = 0;
		}
		Task *served = _scheduler->getReadyTask(waitingPlace);
		if (served == nullptr && servedSinceDrain > 0 && processReadyTasks(true)) {
			servedSinceDrain = 0;
			served = _scheduler->getReadyTask(waitingPlace);
		}
		++servedSinceDrain;
		if (served != nullptr) {
			servedTask = true;
			Instrument::workerProgressing();
			Instrument::schedulerLockServesTask(served->getInstrumentationTaskId());
		} else if (!spendBudget) {
			break;
		} else {
			Instrument::workerResting();
		}

		if (served != nullptr || _currentBusyIters++ >= _numBusyIters) {
			_lock.setItem(waiting, served);
			_lock.popFront();
			_currentBusyIters = 0;
		}

		++servingIters;
		if (served == nullptr)
			break;
	}
	return servedTask;
}

Task *SyncScheduler::getTask(ComputePlace *computePlace)
{
	assert(computePlace != nullptr);
	const uint64_t index = (uint64_t) computePlace->getIndex();
	assert(index < _totalComputePlaces);

	Task *task = nullptr;

	Instrument::enterSchedulerLock();
	if (!_lock.lockOrDelegate(index, task)) {
		// Served by the holder.
		if (task != nullptr) {
			Instrument::workerProgressing();
			Instrument::exitSchedulerLockAsClient(task->getInstrumentationTaskId());
		} else {
			Instrument::workerResting();
			Instrument::exitSchedulerLockAsClient();
		}
		return task;
	}

	Instrument::schedulerLockBecomesServer();
	Instrument::workerProgressing();
	// Relaxed: a server that starts ends with its own clearing and request
	// for CPUs (see isServingTasks).
	_servingTasks.store(true, std::memory_order_relaxed);

	// Passes in a row in which nothing was found for anybody.
	size_t emptyPasses = 0;
	do {
		processReadyTasks(true);
		const bool servedTask = serveWaiters(true);

		task = _scheduler->getReadyTask(computePlace);

		// A server that keeps finding nothing spins like a waiter: with the
		// processor's hint, and now and then giving the CPU to another
		// thread ready to run on it (on a loaded machine, possibly the one
		// that will queue the next task).
		if (task == nullptr && !servedTask) {
			if (++emptyPasses < EmptyPassesBeforeYielding) {
				spinWait();
			} else {
				sched_yield();
				emptyPasses = EmptyPassesBeforeYielding - EmptyPassesBetweenYields;
			}
		} else {
			emptyPasses = 0;
		}
	} while (task == nullptr && !mustStopServingTasks(computePlace));

	// Before leaving: the tasks queued since the last pass go to the ready
	// queues and to the waiters that arrived meanwhile.  Otherwise they
	// wait in the add queues until the next holder runs, which may be a
	// waiter that sleeps or has lost its CPU, while their producer finds
	// its queue full.
	if (processReadyTasks(true))
		serveWaiters(false);

	// Sequentially consistent: pairs with the idle count that a parking
	// worker raises (see isServingTasks), read after the lock is released.
	_servingTasks.store(false, std::memory_order_seq_cst);

	if (task != nullptr) {
		Instrument::workerProgressing();
		Instrument::exitSchedulerLockAsServer(task->getInstrumentationTaskId());
	} else {
		Instrument::workerResting();
		Instrument::exitSchedulerLockAsServer();
	}

	_lock.unlock();
	postServingTasks(computePlace, task);

	return task;
}
