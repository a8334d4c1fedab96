#ifndef KORDO_THREAD_HARDWARE_COUNTERS_HPP
#define KORDO_THREAD_HARDWARE_COUNTERS_HPP

#include "ThreadHardwareCountersInterface.hpp"

//! The counters of one worker thread, kept inside the worker and touched
//! only by that worker.  No back-end built into this runtime has a
//! per-thread part, so both stay null and initialize and shutdown have
//! nothing to create or release.
class ThreadHardwareCounters {
	//! Owned; null while PAPI has no part here.
	ThreadHardwareCountersInterface *_papiCounters;

	//! Owned; null while PQoS has no part here.
	ThreadHardwareCountersInterface *_pqosCounters;

public:
	inline ThreadHardwareCounters() :
		_papiCounters(nullptr),
		_pqosCounters(nullptr)
	{
	}

	ThreadHardwareCounters(const ThreadHardwareCounters &) = delete;
	ThreadHardwareCounters &operator=(const ThreadHardwareCounters &) = delete;

	//! Creates the parts of the enabled back-ends; called by the worker on
	//! itself when it starts.
	inline void initialize()
	{
	}

	//! Releases the parts; called when the worker is destroyed.
	inline void shutdown()
	{
	}

	inline ThreadHardwareCountersInterface *getPAPICounters() const
	{
		return _papiCounters;
	}

	inline ThreadHardwareCountersInterface *getPQoSCounters() const
	{
		return _pqosCounters;
	}
};

#endif // KORDO_THREAD_HARDWARE_COUNTERS_HPP
