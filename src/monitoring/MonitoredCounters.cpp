/*
 * Keeps the list of counters that monitoring addresses by position, copied from the
 * hardware-counter facility unless a list was set beforehand.
 */
#include <cassert>

#include "MonitoredCounters.hpp"
#include "hardware-counters/HardwareCounters.hpp"

std::vector<HWCounters::counters_t> MonitoredCounters::_counters;
bool MonitoredCounters::_set = false;

void MonitoredCounters::capture()
{
	if (!_set)
		_counters = HardwareCounters::getEnabledCounters();
}

void MonitoredCounters::set(const std::vector<HWCounters::counters_t> &counters)
{
	_counters = counters;
	// The flag, not the list's size, makes capture keep it, so an empty list is kept too.
	_set = true;
}

void MonitoredCounters::reset()
{
	_counters.clear();
	_set = false;
}

std::string MonitoredCounters::name(size_t position)
{
	assert(position < _counters.size());
	auto description = HWCounters::counterDescriptions.find((uint64_t) _counters[position]);
	assert(description != HWCounters::counterDescriptions.end());
	return description->second;
}
