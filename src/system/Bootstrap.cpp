#include <atomic>
#include <cassert>

#include <dlfcn.h>

#include <InstrumentInitAndShutdown.hpp>
#include <InstrumentMainThread.hpp>
#include <InstrumentPthread.hpp>
#include <InstrumentThreadManagement.hpp>

#include <kordo/bootstrap.h>

#include "LeaderThread.hpp"
#include "RuntimeState.hpp"
#include "dependencies/linear-regions-fragmented/DependencySystem.hpp"
#include "tasks/SpawnFunction.hpp"
#include "tasks/StreamManager.hpp"
#include "RuntimeInfoEssentials.hpp"
#include "executors/threads/CPUManager.hpp"
#include "executors/threads/ThreadManager.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "hardware/HardwareInfo.hpp"
#include "hardware-counters/HardwareCounters.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "lowlevel/SpinWait.hpp"
#include "lowlevel/TurboSettings.hpp"
#include "lowlevel/threads/ExternalThread.hpp"
#include "lowlevel/threads/ExternalThreadGroup.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"
#include "memory/numa/NUMAManager.hpp"
#include "monitoring/Monitoring.hpp"
#include "scheduling/Scheduler.hpp"
#include "support/config/ConfigCentral.hpp"
#include "support/config/ConfigChecker.hpp"
#include "tasks/SpawnFunction.hpp"
#include "tasks/Throttle.hpp"
#include "version/APICheck.hpp"

// The order of the steps is the contract: producers of work stop before
// the threads that would run it, threads before the facilities they use.
//
// The runtime lives once per process and its three calls come in order
// (RuntimeState): a repeated, early or late call is a fatal error instead of
// a second start-up over live services or a shutdown of nothing.

#define KORDO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
	//! The program's main thread, as an external thread; owned by the
	//! external-thread group from kordo_preinit on.
	ExternalThread *mainThread = nullptr;
}

KORDO_EXPORT void kordo_preinit(void)
{
	if (!kordo_api_has_been_checked_successfully()) {
		// The program's exit path learns from the loader's flag that the
		// runtime stopped with an error.
		int *exitWithError = (int *) dlsym(RTLD_DEFAULT, "_kordo_exit_with_error");
		if (exitWithError != nullptr)
			*exitWithError = 1;
		FatalErrorHandler::fail("this executable was compiled for a different Kordo version. Please recompile and link it.");
	}

	if (!RuntimeState::advance(RuntimeState::not_started, RuntimeState::preinitializing)) {
		if (RuntimeState::get() >= RuntimeState::shutting_down)
			FatalErrorHandler::fail("kordo_preinit called after kordo_shutdown: the runtime starts once per process");
		FatalErrorHandler::fail("kordo_preinit called twice");
	}

	ConfigCentral::initializeOptionsIfNeeded();
	Instrument::mainThreadBegin();
	TurboSettings::initialize();
	RuntimeInfoEssentials::initialize();
	HardwareCounters::preinitialize();
	Monitoring::preinitialize();
	HardwareInfo::initialize();
	CPUManager::preinitialize();
	HardwareCounters::initialize();
	Monitoring::initialize();
	MemoryAllocator::initialize();
	NUMAManager::initialize();
	Scheduler::initialize();
	Throttle::initialize();
	ExternalThreadGroup::initialize();
	Instrument::initialize();
	HardwareInfo::initializeDeviceServices();

	mainThread = new ExternalThread("main-thread");
	mainThread->preinitializeExternalThread();
	mainThread->initializeExternalThread(false);
	ExternalThreadGroup::registerExternalThread(mainThread);
	Instrument::threadHasResumed(mainThread->getInstrumentationId());

	ThreadManager::initialize();
	DependencySystem::initialize();

	CPU *leaderThreadCPU = CPUManager::getLeaderThreadCPU();
	assert(leaderThreadCPU != nullptr && "leaderThreadCPU != nullptr");
	LeaderThread::initialize(leaderThreadCPU);

	// The workers start running tasks from here on.
	CPUManager::initialize();

	Instrument::preinitFinished();
	ConfigChecker::assertConditions();

	RuntimeState::advance(RuntimeState::preinitializing, RuntimeState::preinitialized);
}

KORDO_EXPORT int kordo_can_run_main(void)
{
	return 1;
}

KORDO_EXPORT void kordo_register_completion_callback(void (*)(void *), void *)
{
}

KORDO_EXPORT void kordo_init(void)
{
	if (!RuntimeState::advance(RuntimeState::preinitialized, RuntimeState::initialized)) {
		const RuntimeState::state_t state = RuntimeState::get();
		if (state <= RuntimeState::preinitializing)
			FatalErrorHandler::fail("kordo_init called before kordo_preinit");
		if (state == RuntimeState::initialized)
			FatalErrorHandler::fail("kordo_init called twice");
		FatalErrorHandler::fail("kordo_init called after kordo_shutdown");
	}
	assert(mainThread != nullptr);
	Instrument::threadWillSuspend(mainThread->getInstrumentationId());
	StreamManager::initialize();
	Instrument::pthreadPause();
}

KORDO_EXPORT void kordo_shutdown(void)
{
	// The shutdown waits for every task to end, its caller's too.
	if (WorkerThread::getCurrentWorkerThread() != nullptr) {
		FatalErrorHandler::fail("kordo_shutdown called from a task; under the main wrapper the runtime shuts down when main returns");
	}
	// Checked before the state changes: the call is refused, not half done.
	const RuntimeState::state_t state = RuntimeState::get();
	if (state == RuntimeState::initialized && ExternalThread::getCurrentExternalThread() != mainThread)
		FatalErrorHandler::fail("kordo_shutdown called by another thread than the one that started the runtime");
	if (!RuntimeState::advance(RuntimeState::initialized, RuntimeState::shutting_down)) {
		const RuntimeState::state_t now = RuntimeState::get();
		if (now <= RuntimeState::preinitializing)
			FatalErrorHandler::fail("kordo_shutdown called before the runtime was started");
		if (now == RuntimeState::preinitialized)
			FatalErrorHandler::fail("kordo_shutdown called before kordo_init");
		FatalErrorHandler::fail("kordo_shutdown called twice");
	}
	assert(mainThread != nullptr);
	Instrument::pthreadResume();
	Instrument::threadHasResumed(mainThread->getInstrumentationId());
	Instrument::threadWillShutdown(mainThread->getInstrumentationId());

	HardwareInfo::shutdownDeviceServices();
	Throttle::shutdown();

	// Every service started as a spawned function was stopped above; what
	// is left are the program's own, which run to their end.
	while (SpawnFunction::_pendingSpawnedFunctions.load(std::memory_order_seq_cst) > 0)
		spinWait();
	spinWaitRelease();

	NUMAManager::shutdown();
	StreamManager::shutdown();
	LeaderThread::shutdown();
	CPUManager::shutdownPhase1();
	ThreadManager::shutdownPhase1();
	Instrument::shutdown();
	SpawnFunction::shutdown();
	ThreadManager::shutdownPhase2();
	CPUManager::shutdownPhase2();
	ExternalThreadGroup::shutdown();
	// The group deleted the main thread's object.
	ExternalThread::setCurrentExternalThread(nullptr);
	mainThread = nullptr;
	Monitoring::shutdown();
	HardwareCounters::shutdown();
	HardwareInfo::shutdown();
	Scheduler::shutdown();
	MemoryAllocator::shutdown();
	RuntimeInfoEssentials::shutdown();
	TurboSettings::shutdown();
	Instrument::mainThreadEnd();

	RuntimeState::advance(RuntimeState::shutting_down, RuntimeState::shut_down);
}
