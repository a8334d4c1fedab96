#include <atomic>
#include <cassert>

#include <InstrumentThreadInstrumentationContext.hpp>
#include <InstrumentWorkerThread.hpp>

#include "CPUManager.hpp"
#include "TaskFinalization.hpp"
#include "ThreadManager.hpp"
#include "WorkerThread.hpp"
#include "dependencies/SymbolTranslation.hpp"
#include "dependencies/linear-regions-fragmented/DataAccessRegistration.hpp"
#include "hardware/HardwareInfo.hpp"
#include "hardware/device/AcceleratorStream.hpp"
#include "hardware/device/directory/DeviceDirectory.hpp"
#include "lowlevel/SpinWait.hpp"
#include "lowlevel/ThreadSanitizer.hpp"
#include "lowlevel/TurboSettings.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"
#include "scheduling/Scheduler.hpp"
#include "system/TrackingPoints.hpp"
#include "tasks/If0Task.hpp"
#include "tasks/Task.hpp"

std::atomic<uint64_t> WorkerThread::_initializedThreads(0);

WorkerThread::WorkerThread(CPU *cpu) :
	WorkerThreadBase(cpu),
	_task(nullptr),
	_originalNumaNode(cpu->getNumaNodeId()),
	_dependencyDomain(),
	_instrumentationData(),
	_hwCounters(),
	_replacementCount(0),
	_ISGenerator(),
	_ISDistribution(0.0, 1.0),
	_blockCache()
{
	Instrument::enterThreadCreation(_instrumentationId, cpu->getInstrumentationId());
	start();
	Instrument::exitThreadCreation(_instrumentationId);
}

WorkerThread::~WorkerThread()
{
	_hwCounters.shutdown();
}

void WorkerThread::initialize()
{
	markAsCurrentWorkerThread();
	BlockPool::setCurrentCache(&_blockCache);

	CPU *cpu = _cpu;
	assert(cpu != nullptr);
	Instrument::ThreadInstrumentationContext instrumentationContext(
		Instrument::task_id_t(), cpu->getInstrumentationId(), _instrumentationId);

	TrackingPoints::threadInitialized(this, cpu);

	const bool warmup = TurboSettings::isWarmupEnabled();
	if (warmup)
		TurboSettings::warmupPhase();

	_initializedThreads.fetch_add(1, std::memory_order_seq_cst);

	synchronizeInitialization();

	// Every CPU's worker has its allocator state before any of them runs a
	// task.
	if (warmup) {
		while (getInitializedThreads() < CPUManager::getAvailableCPUs())
			spinWait();
		spinWaitRelease();
	}
}

void WorkerThread::body()
{
	initialize();

	CPU *cpu = _cpu;
	assert(cpu != nullptr);
	Instrument::ThreadInstrumentationContext instrumentationContext(
		Instrument::task_id_t(), cpu->getInstrumentationId(), _instrumentationId);
	Instrument::workerThreadBegin();

	// A sponge CPU's first worker only occupies the CPU until shutdown.
	if (CPUManager::checkCPUStatusTransitions(this) != CPU::shutdown_status && CPUManager::isSpongeCPU(cpu)) {
		assert(cpu->isOwned());
		Instrument::enterSpongeMode();
		Instrument::workerAbsorbing();
		CPUManager::enterSpongeMode(cpu);
		[[maybe_unused]] CPU::activation_status_t status = CPUManager::checkCPUStatusTransitions(this);
		assert(status == CPU::shutdown_status);
		Instrument::workerProgressing();
		Instrument::exitSpongeMode();
	}

	while (CPUManager::checkCPUStatusTransitions(this) != CPU::shutdown_status) {
		// Parking may have moved the worker to another CPU.
		cpu = _cpu;
		assert(cpu != nullptr);
		Instrument::ThreadInstrumentationContext::updateComputePlace(cpu->getInstrumentationId());

		assert(_task == nullptr);

		Task *immediateSuccessor = cpu->getFirstSuccessor();
		if (immediateSuccessor != nullptr) {
			cpu->setFirstSuccessor(nullptr);
			const float draw = _ISDistribution(_ISGenerator);
			if (draw < Scheduler::getImmediateSuccessorAlpha()) {
				// Kept back by its onready action otherwise: the events it
				// registered queue it again.
				if (immediateSuccessor->handleOnready(this))
					_task = immediateSuccessor;
			} else {
				ComputePlace *place = (immediateSuccessor->getDeviceType() == cpu->getType()) ? cpu : nullptr;
				Scheduler::addReadyTask(immediateSuccessor, place, SIBLING_TASK_HINT);
			}
		}

		if (_task == nullptr)
			_task = Scheduler::getReadyTask(cpu, this, false);

		if (_task != nullptr) {
			WorkerThread *assignedThread = _task->getThread();
			if (assignedThread != nullptr) {
				// A task that blocked earlier continues on its own thread,
				// on this CPU; this worker parks.
				_task = nullptr;
				TrackingPoints::threadWillSuspend(this, cpu);
				ThreadManager::addIdler(this);
				switchTo(assignedThread);
			} else {
				Instrument::workerThreadObtainedTask();
				if (_task->isIf0()) {
					Task *if0Task = unassignTask();
					If0Task::executeNonInline(this, if0Task, cpu);
				} else {
					handleTask(cpu, true);
				}
				_task = nullptr;
			}
			CPUManager::checkIfMustReturnCPU(this);
		} else {
			CPUManager::executeCPUManagerPolicy(cpu, IDLE_CANDIDATE, 0);
		}

		Instrument::workerThreadSpins();
	}

	assert(_task == nullptr);
	Instrument::workerThreadEnd();
	TrackingPoints::threadWillShutdown();
	// The destructor, on the thread that joins this one, empties the cache.
	BlockPool::setCurrentCache(nullptr);
	// The shutdown thread may join and destroy this object from here on.
	ThreadManager::addShutdownThread(this);
}

void WorkerThread::handleTask(CPU *cpu, bool)
{
	assert(_task != nullptr);
	assert(cpu != nullptr);
	Instrument::enterHandleTask();
	executeTask(cpu);
	Instrument::exitHandleTask();
}

void WorkerThread::handleTask(CPU *cpu, Task *task)
{
	assert(task != nullptr);
	assert(task != _task);
	Task *savedTask = _task;
	_task = task;
	handleTask(cpu, false);
	_task = savedTask;
}

void WorkerThread::executeTask(CPU *cpu)
{
	Task *task = _task;
	assert(task != nullptr);
	assert(cpu != nullptr);

	MemoryPlace *memoryPlace = HardwareInfo::getMemoryPlace(kordo_host_device, (int) cpu->getNumaNodeId());
	assert(memoryPlace != nullptr);
	task->setThread(this);
	task->setMemoryPlace(memoryPlace);

	Instrument::ThreadInstrumentationContext instrumentationContext(
		task->getInstrumentationTaskId(), cpu->getInstrumentationId(), _instrumentationId);

	if (task->hasCode()) {
		kordo_address_translation_entry_t stackTranslationTable[SymbolTranslation::MAX_STACK_SYMBOLS];
		size_t tableSize = 0;
		// A type without symbols has no table (the call would say so).
		kordo_address_translation_entry_t *translationTable = (task->getNumSymbols() == 0) ? nullptr
			: SymbolTranslation::generateTranslationTable(task, cpu, stackTranslationTable, tableSize);

		TrackingPoints::taskIsExecuting(task);

		// Pairs with the release that made the task ready (its queueing or
		// the release of its predecessors): the body sees their effects.
		// ThreadSanitizer does not model fences; there it sees the same
		// order through the queues and counters that handed the task over.
#ifndef KORDO_THREAD_SANITIZER
		std::atomic_thread_fence(std::memory_order_acquire);
#endif

		// With the host alone the directory has nothing to track: its
		// registration would cost a global lock and a map entry per region.
		DeviceDirectory *directory = DeviceDirectoryInstance::instance;
		if (DeviceDirectoryInstance::useDirectory && task->getNumSymbols() >= 1
			&& directory != nullptr && directory->hasDevices()) {
			AcceleratorStream stream;
			task->setAcceleratorStream(&stream);
			directory->register_regions(task);
			stream.addOperation([task, translationTable]() -> bool {
				task->body(translationTable);
				return true;
			});
			while (stream.streamPendingExecutors())
				stream.streamServiceLoop();
			// The stream lives on this frame only.
			task->setAcceleratorStream(nullptr);
		} else {
			task->body(translationTable);
		}

		// Pairs with the acquire of whoever sees the task finished (its
		// counters, its successors): they see the body's effects.
#ifndef KORDO_THREAD_SANITIZER
		std::atomic_thread_fence(std::memory_order_release);
#endif

		// A task that blocked may have resumed on another CPU: finish it
		// there.
		cpu = _cpu;
		assert(cpu != nullptr);
		Instrument::ThreadInstrumentationContext::updateComputePlace(cpu->getInstrumentationId());

		TrackingPoints::taskCompletedUserCode(task);

		if (tableSize != 0)
			MemoryAllocator::free(translationTable, tableSize);
	} else {
		TrackingPoints::taskCompletedUserCode(task);
	}

	// Accesses, reductions among them, come only from the type's
	// register_depinfo at submission: without one there is nothing to
	// combine, and the access lock need not be taken.
	if (task->getTaskInfo()->register_depinfo != nullptr)
		DataAccessRegistration::combineTaskReductions(task, cpu);

	// From here on the task may be disposed of, by this thread or another.
	if (task->markAsFinished(cpu)) {
		DataAccessRegistration::unregisterTaskDataAccesses(task, cpu, cpu->getDependencyData(), nullptr, false);
		TaskFinalization::taskFinished(task, cpu, false);
		if (task->markAsReleased())
			TaskFinalization::disposeTask(task);
	}
}
