#ifndef KORDO_THROTTLE_HPP
#define KORDO_THROTTLE_HPP

#include <atomic>

#include "support/StringifiedMemorySize.hpp"
#include "support/config/ConfigVariable.hpp"

class Task;
class WorkerThread;

//! Holds back task creators that already have too many pending children.
//!
//! The allowance of a creator shrinks with its nesting level and with the
//! memory pressure that the "Throttle evaluate" service measures once per
//! polling period.  Roles: the service is the only writer of _pressure;
//! creators on any worker read it without a lock and may act on a value one
//! period old, which only makes the allowance lag (relaxed accesses).  Stop
//! protocol: shutdown sets _stopService, the service sees it after its
//! current pause and returns, and its completion callback sets
//! _finishedService, on which shutdown spins; each flag has a single writer
//! and is written once, so no request or completion is lost.
class Throttle {
	friend struct ThrottleTesting;

	//! Last measured memory pressure, 0 to 100 percent.
	static std::atomic<int> _pressure;

	//! throttle.enabled; forced to false without allocator statistics.
	static ConfigVariable<bool> _enabled;

	//! throttle.tasks: pending children allowed at nesting level 0.
	static ConfigVariable<int> _throttleTasks;

	//! throttle.pressure: the pressure at which the allowance shrinks.
	static ConfigVariable<int> _throttlePressure;

	//! throttle.max_memory; 0 is replaced by half the physical memory.
	static ConfigVariable<StringifiedMemorySize> _throttleMem;

	//! throttle.polling_period_us: microseconds between measurements.
	static ConfigVariable<unsigned int> _throttlePollingPeriod;

	//! Set by shutdown, read by the service.
	static std::atomic<bool> _stopService;

	//! Set by the service's completion callback, read by shutdown.
	static std::atomic<bool> _finishedService;

public:
	//! Checks the options and starts the service when the throttle is
	//! enabled; does nothing else otherwise.  The main thread, once, in
	//! kordo_preinit after the scheduler.  An invalid throttle.tasks or
	//! throttle.pressure ends the process with a fatal error.
	static void initialize();

	//! Stops the service and waits until it has completed.  The main thread,
	//! once, in kordo_shutdown before the wait for spawned functions.
	static void shutdown();

	//! Whether task creators must ask engage.
	static inline bool isActive()
	{
		return _enabled.getValue();
	}

	//! The creating worker thread, whose current task is creator: true when
	//! it ran another ready task in the creator's place and must ask again;
	//! false when it may create its task now (possibly after waiting for the
	//! creator's children).
	static bool engage(Task *creator, WorkerThread *workerThread);

	//! Pending children allowed to a creator at that nesting level under
	//! the last measured pressure; at least 1.
	static int getAllowedTasks(int nestingLevel);

	//! The service: measures the pressure once per polling period until
	//! told to stop.
	static void evaluate(void *);

	//! The service's completion callback.
	static void complete(void *);
};

#endif // KORDO_THROTTLE_HPP
