#ifndef KORDO_PENDING_SERVICES_HPP
#define KORDO_PENDING_SERVICES_HPP

#include <cstdint>

// Steps of start-up, shutdown and the throttle whose services are not in the
// tree yet.  Each takes the place of one call named in its comment; when the
// service lands, its call replaces the step and the step goes.
namespace PendingServices {
	//! DependencySystem::initialize().
	inline void dependencySystemInitialize()
	{
	}

	//! HardwareCounters::preinitialize().
	inline void hardwareCountersPreinitialize()
	{
	}

	//! HardwareCounters::initialize().
	inline void hardwareCountersInitialize()
	{
	}

	//! HardwareCounters::shutdown().
	inline void hardwareCountersShutdown()
	{
	}

	//! StreamManager::initialize().
	inline void streamManagerInitialize()
	{
	}

	//! StreamManager::shutdown().
	inline void streamManagerShutdown()
	{
	}

	//! SpawnFunction::spawnFunction(function, args, completionCallback,
	//! completionArgs, label, false).  Until spawned functions exist the
	//! function runs on a thread of its own instead of as a task; it counts
	//! as a pending spawned function until its completion callback returns.
	void spawnFunction(void (*function)(void *), void *args, void (*completionCallback)(void *), void *completionArgs, const char *label);

	//! SpawnFunction::shutdown(): here, joins the threads of spawnFunction,
	//! whose functions have all completed by then.
	void spawnFunctionShutdown();

	//! BlockingAPI::waitForUs(timeUs): here, a sleep of the calling thread.
	void waitForUs(uint64_t timeUs);

	//! TaskWait::taskWait(invocationSource, false): an empty step; the
	//! creator goes on without waiting for its children.
	inline void taskWait(const char *)
	{
	}
}

#endif // KORDO_PENDING_SERVICES_HPP
