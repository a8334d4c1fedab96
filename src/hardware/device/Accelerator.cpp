/*
 * Runs ready tasks on a device by polling. The spawned service loop fills free streams through
 * runTask, which queues a task's steps and, behind them, an operation that calls finishTask and
 * gives the stream back. The loop's calls to processStreams move those queues forward. Two atomic
 * flags handle the stop: one asks the loop to end, the other reports that the spawned function is
 * over.
 */
#include <cassert>

#include "Accelerator.hpp"
#include "dependencies/linear-regions-fragmented/CPUDependencyData.hpp"
#include "dependencies/linear-regions-fragmented/DataAccessRegistration.hpp"
#include "executors/threads/TaskFinalization.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "hardware/places/ComputePlace.hpp"
#include "hardware/places/MemoryPlace.hpp"
#include "lowlevel/SpinWait.hpp"
#include "scheduling/Scheduler.hpp"
#include "system/BlockingAPI.hpp"
#include "system/TrackingPoints.hpp"
#include "tasks/SpawnFunction.hpp"
#include "tasks/Task.hpp"

thread_local Task *Accelerator::_currentTask = nullptr;

Accelerator::Accelerator(int deviceHandler, kordo_device_t type, uint32_t numStreams,
	size_t pollingPeriodUs, bool isPinnedPolling) :
	_stopService(false),
	_finishedService(false),
	_deviceHandler(deviceHandler),
	_deviceType(type),
	_memoryPlace(new MemoryPlace(deviceHandler, type, nullptr)),
	_computePlace(new ComputePlace(deviceHandler, type, true)),
	_streamPool(numStreams, [this]() { setActiveDevice(); }),
	_directoryHandler(-1),
	_pageSize(4096),
	_pollingPeriodUs(pollingPeriodUs),
	_isPinnedPolling(isPinnedPolling)
{
	_computePlace->addMemoryPlace(_memoryPlace);
}

Accelerator::~Accelerator()
{
	// The compute place was given the memory place at construction, so it goes first and never
	// holds a dead pointer.
	delete _computePlace;
	delete _memoryPlace;
}

void Accelerator::serviceFunction(void *accelerator)
{
	Accelerator *self = (Accelerator *) accelerator;
	assert(self != nullptr);
	self->acceleratorServiceLoop();
}

void Accelerator::serviceCompleted(void *accelerator)
{
	Accelerator *self = (Accelerator *) accelerator;
	assert(self != nullptr);
	assert(self->_stopService.load(std::memory_order_relaxed) && "accel->_stopService");
	// Pairs with the acquire loads of shutdownService: the service's last
	// pass happens before it returns.
	self->_finishedService.store(true, std::memory_order_release);
}

void Accelerator::initializeService()
{
	SpawnFunction::spawnFunction(serviceFunction, this, serviceCompleted, this, "Device service", false);
}

// Needs an earlier initializeService: only the completion callback of the spawned service sets the
// flag this waits for.
void Accelerator::shutdownService()
{
	// Pairs with the acquire load of shouldStopService.
	_stopService.store(true, std::memory_order_release);
	while (!hasFinishedService())
		spinWait();
	spinWaitRelease();
}

void Accelerator::acceleratorServiceLoop()
{
	WorkerThread *currentThread = WorkerThread::getCurrentWorkerThread();
	assert(currentThread != nullptr && "currentThread != nullptr");

	while (!shouldStopService()) {
		setActiveDevice();
		// With pinned polling this repeats while streams are busy, so a stop request is noticed
		// only once they have drained. Otherwise it makes one pass.
		do {
			// With 2 free streams and 5 ready tasks, 2 start and 3 stay in the scheduler if no
			// stream is released meanwhile.
			while (_streamPool.streamAvailable()) {
				Task *task = Scheduler::getReadyTask(_computePlace, currentThread, false);
				if (task == nullptr)
					break;
				runTask(task);
			}
			_streamPool.processStreams();
		} while (_isPinnedPolling && _streamPool.ongoingStreams());

		BlockingAPI::waitForUs(_pollingPeriodUs);
	}
}

void Accelerator::preRunTask(Task *)
{
}

void Accelerator::postRunTask(Task *)
{
}

void Accelerator::finishTaskCleanup(Task *)
{
}

// Queues nothing here: without an override, a task would go from its pre-run and post-run steps
// straight to its finish.
void Accelerator::callBody(Task *)
{
}

void Accelerator::callTaskBody(Task *task, kordo_address_translation_entry_t *translationTable)
{
	assert(task != nullptr);
	task->body(translationTable);
}

void Accelerator::runTask(Task *task)
{
	assert(task != nullptr && "task != nullptr");
	_currentTask = task;

	AcceleratorStream *stream = _streamPool.getStream();
	// Set before the hooks below, which receive only the task; finishTask also reads the memory
	// place back from it.
	task->setComputePlace(_computePlace);
	task->setMemoryPlace(_memoryPlace);
	task->setAcceleratorStream(stream);
	task->setAccelerator(this);

	generateDeviceEvironment(task->getDeviceEnvironment(), task->getImplementations());

	TrackingPoints::acceleratorTaskIsExecuting(task);
	preRunTask(task);
	callBody(task);
	postRunTask(task);

	// Reached once every operation queued above has completed.
	stream->addOperation(predicate_t([this, task, stream]() -> bool {
		// The task may be gone after this call, so the stream comes from the capture and not from
		// the task. Releasing it afterwards keeps it reserved during the finish.
		finishTask(task);
		_streamPool.releaseStream(stream);
		// Reports the operation as complete, so that the finish is not polled again.
		return true;
	}));
}

void Accelerator::finishTask(Task *task)
{
	assert(task != nullptr);
	finishTaskCleanup(task);
	TrackingPoints::acceleratorTaskCompleted(task);

	WorkerThread *currentThread = WorkerThread::getCurrentWorkerThread();
	ComputePlace *computePlace = (currentThread != nullptr) ? currentThread->getComputePlace() : nullptr;
	// Used when the calling thread is no worker or has no compute place to lend its dependency
	// data.
	CPUDependencyData localDependencyData;
	CPUDependencyData &dependencyData = (computePlace != nullptr) ? computePlace->getDependencyData() : localDependencyData;

	// Done before markAsFinished, while the task can still be asked for its parent.
	if (task->isIf0()) {
		Task *parent = task->getParent();
		assert(parent != nullptr && "parent != nullptr");
		Scheduler::addReadyTask(parent, computePlace, UNBLOCKED_TASK_HINT);
	}

	// From here on the task may be disposed of, by this thread or another.
	if (task->markAsFinished(computePlace)) {
		DataAccessRegistration::unregisterTaskDataAccesses(task, computePlace, dependencyData, task->getMemoryPlace(), true);
		TaskFinalization::taskFinished(task, computePlace, true);
		// The accesses are unregistered and the task reported finished before this, since disposal
		// may follow at once.
		if (task->markAsReleased())
			TaskFinalization::disposeTask(task);
	}
}

Accelerator::allocation_result_t Accelerator::createNewDeviceAllocation(const DataAccessRegion &region)
{
	// The region serves as its own translation, and the empty release function leaves the
	// program's memory alone.
	if (_deviceType == kordo_host_device)
		return allocation_result_t(std::make_shared<DeviceAllocation>(region, region, []() {}), true);

	std::pair<void *, bool> memory = accel_allocate(region.getSize());
	if (!memory.second)
		return allocation_result_t(nullptr, false);

	void *address = memory.first;
	return allocation_result_t(
		std::make_shared<DeviceAllocation>(region, DataAccessRegion(address, region.getSize()),
			[this, address]() {
				// The last holder may drop the allocation on another thread, so the device is
				// selected again before the free. The captured accelerator must outlive its
				// allocations.
				setActiveDevice();
				accel_free(address);
			}),
		true);
}

AcceleratorEvent *Accelerator::createEvent(AcceleratorEvent::completion_t onCompletion)
{
	return new AcceleratorEvent(std::move(onCompletion));
}

void Accelerator::destroyEvent(AcceleratorEvent *event)
{
	delete event;
}
