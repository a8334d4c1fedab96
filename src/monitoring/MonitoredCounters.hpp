#ifndef KORDO_MONITORED_COUNTERS_HPP
#define KORDO_MONITORED_COUNTERS_HPP

#include <cstddef>
#include <string>
#include <vector>

#include "hardware-counters/SupportedHardwareCounters.hpp"

//! The hardware counters that monitoring records: a copy of the facility's
//! enabled-counter list, taken when monitoring pre-initialises.  Monitoring
//! addresses a counter by its position here (0 for the first), never by
//! its identifier.
//!
//! Tests set the list themselves (set), which the copy at
//! pre-initialisation then keeps: the facility never enables a counter in
//! this runtime, since neither library that counts per task is built.
//!
//! Threads: written by pre-initialisation and by tests before any thread
//! uses monitoring, only read afterwards.
class MonitoredCounters {
	static std::vector<HWCounters::counters_t> _counters;

	//! Whether a test set the list.
	static bool _set;

public:
	MonitoredCounters() = delete;

	//! Copies the facility's enabled counters, unless a test set a list.
	static void capture();

	//! The list to record from now on, kept by capture.
	static void set(const std::vector<HWCounters::counters_t> &counters);

	//! Back to the facility's list at the next capture (tests).
	static void reset();

	static inline const std::vector<HWCounters::counters_t> &get()
	{
		return _counters;
	}

	static inline size_t count()
	{
		return _counters.size();
	}

	static inline HWCounters::counters_t counter(size_t position)
	{
		return _counters[position];
	}

	//! The counter's name, as the wisdom file and the report write it.
	static std::string name(size_t position);
};

#endif // KORDO_MONITORED_COUNTERS_HPP
