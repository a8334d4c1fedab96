#include <algorithm>
#include <cassert>
#include <cstdint>

#include <InstrumentWorkerThread.hpp>

#include "Task.hpp"
#include "Throttle.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "hardware/HardwareInfo.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "lowlevel/SpinWait.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"
#include "scheduling/Scheduler.hpp"
#include "system/BlockingAPI.hpp"
#include "system/TaskWait.hpp"
#include "tasks/SpawnFunction.hpp"

std::atomic<int> Throttle::_pressure(0);
ConfigVariable<bool> Throttle::_enabled("throttle.enabled");
ConfigVariable<int> Throttle::_throttleTasks("throttle.tasks");
ConfigVariable<int> Throttle::_throttlePressure("throttle.pressure");
ConfigVariable<StringifiedMemorySize> Throttle::_throttleMem("throttle.max_memory");
ConfigVariable<unsigned int> Throttle::_throttlePollingPeriod("throttle.polling_period_us");
std::atomic<bool> Throttle::_stopService(false);
std::atomic<bool> Throttle::_finishedService(false);

void Throttle::initialize()
{
	if (!MemoryAllocator::hasUsageStatistics())
		_enabled.setValue(false);
	if (!_enabled.getValue())
		return;

	if ((size_t) _throttleMem.getValue() == 0)
		_throttleMem.setValue(StringifiedMemorySize(HardwareInfo::getPhysicalMemorySize() / 2));

	_pressure.store(0, std::memory_order_relaxed);
	_stopService.store(false, std::memory_order_relaxed);
	_finishedService.store(false, std::memory_order_relaxed);

	FatalErrorHandler::failIf(_throttleTasks.getValue() < 1, "Throttle tasks must be > 0");
	FatalErrorHandler::failIf(_throttlePressure.getValue() > 100 || _throttlePressure.getValue() < 0,
		"Throttle pressure trigger has to be between 0 and 100%");

	SpawnFunction::spawnFunction(evaluate, nullptr, complete, nullptr, "Throttle evaluate", false);
}

void Throttle::shutdown()
{
	if (!_enabled.getValue())
		return;
	// Relaxed: the service only reads the flag; the join of its thread (or
	// the disposal of its task) orders what it did before shutdown goes on.
	_stopService.store(true, std::memory_order_relaxed);
	// Acquire: pairs with the release in complete, so everything the
	// service did happens before shutdown continues.
	while (!_finishedService.load(std::memory_order_acquire))
		spinWait();
	spinWaitRelease();
}

int Throttle::getAllowedTasks(int nestingLevel)
{
	const int standardAllowedTasks = _throttleTasks.getValue() / std::max(10 * nestingLevel, 1);
	const int startDecay = _throttlePressure.getValue();
	// Relaxed: a value one period old only makes the allowance lag.
	const int pressure = _pressure.load(std::memory_order_relaxed);
	assert(pressure >= 0 && pressure <= 100 && "_pressure >= 0 && _pressure <= 100");

	if (pressure < startDecay) {
		assert(pressure != 100 && "_pressure != 100");
		return standardAllowedTasks;
	}
	if (pressure == 100)
		return 1;

	// 0 at the trigger, 100 at full pressure; the divisor is not 0 since
	// startDecay is at most the pressure, which is below 100 here.
	const int decay = (pressure - startDecay) * 100 / (100 - startDecay);
	// In 64 bits: a large throttle.tasks times the decay overflows 32.
	const int64_t reduction = (int64_t) standardAllowedTasks * decay / 100;
	return standardAllowedTasks - (int) std::min<int64_t>(reduction, standardAllowedTasks - 1);
}

bool Throttle::engage(Task *creator, WorkerThread *workerThread)
{
	assert(creator != nullptr && "creator != nullptr");
	assert(workerThread != nullptr && "workerThread != nullptr");
	assert(workerThread->getTask() == creator && "workerThread->getTask() == creator");

	if (creator->isTaskloop())
		return false;

	const int allowedChildTasks = getAllowedTasks(creator->getNestingLevel());
	if (allowedChildTasks >= creator->getPendingChildTasks())
		return false;

	CPU *currentCPU = workerThread->getComputePlace();
	assert(currentCPU != nullptr && "currentCPU != nullptr");

	Task *replacement = nullptr;
	if (allowedChildTasks != 1 && workerThread->isTaskReplaceable())
		replacement = Scheduler::getReadyTask(currentCPU, workerThread, false);

	// A task that blocked earlier (the throttle's own service among them)
	// resumes only on its own thread, which this thread cannot hand over to
	// while it runs the creator: give it back and wait for the children,
	// which frees this CPU for it.
	if (replacement != nullptr && replacement->getThread() != nullptr) {
		Scheduler::addReadyTask(replacement, currentCPU, UNBLOCKED_TASK_HINT);
		replacement = nullptr;
	}

	if (replacement != nullptr) {
		workerThread->replaceTask(replacement);
		workerThread->handleTask(currentCPU, false);
		workerThread->restoreTask(creator);
		return true;
	}

	Instrument::workerProgressing();
	TaskWait::taskWait("Throttle", false);
	return false;
}

void Throttle::evaluate(void *)
{
	const unsigned int sleepTime = _throttlePollingPeriod.getValue();
	assert(_enabled.getValue() && "_enabled");
	assert((size_t) _throttleMem.getValue() != 0 && "_throttleMem.getValue() != 0");
	const uint64_t maxMemory = (size_t) _throttleMem.getValue();

	// Relaxed: the request needs no ordering, only to be seen eventually.
	while (!_stopService.load(std::memory_order_relaxed)) {
		const uint64_t memoryUsage = MemoryAllocator::getMemoryUsage();
		const uint64_t pressure = std::min<uint64_t>(memoryUsage * 100 / maxMemory, 100);
		_pressure.store((int) pressure, std::memory_order_relaxed);
		BlockingAPI::waitForUs(sleepTime);
	}
}

void Throttle::complete(void *)
{
	assert(_stopService.load(std::memory_order_relaxed) && "_stopService");
	// Release: pairs with the acquire in shutdown.
	_finishedService.store(true, std::memory_order_release);
}
