#include <atomic>
#include <cassert>

#include <dlfcn.h>

#include <InstrumentInitAndShutdown.hpp>
#include <InstrumentMainThread.hpp>
#include <InstrumentPthread.hpp>
#include <InstrumentThreadManagement.hpp>

#include <kordo/bootstrap.h>

#include "LeaderThread.hpp"
#include "dependencies/linear-regions-fragmented/DependencySystem.hpp"
#include "tasks/SpawnFunction.hpp"
#include "tasks/StreamManager.hpp"
#include "RuntimeInfoEssentials.hpp"
#include "executors/threads/CPUManager.hpp"
#include "executors/threads/ThreadManager.hpp"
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
	assert(mainThread != nullptr);
	Instrument::threadWillSuspend(mainThread->getInstrumentationId());
	StreamManager::initialize();
	Instrument::pthreadPause();
}

KORDO_EXPORT void kordo_shutdown(void)
{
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
}
