#ifndef KORDO_TASK_HARDWARE_COUNTERS_HPP
#define KORDO_TASK_HARDWARE_COUNTERS_HPP

#include <cstddef>
#include <cstdint>

#include "SupportedHardwareCounters.hpp"
#include "TaskHardwareCountersInterface.hpp"
#include "lowlevel/SpinLock.hpp"

//! The counters of one task, kept inside the task.  The enabled back-ends'
//! per-task parts would live in the area that task creation reserves in the
//! task's block (getAllocationSize bytes); no back-end built into this
//! runtime has one, so the area is empty and every part is absent.
//!
//! Life: constructed with the task, initialised when it is submitted (before
//! any thread can run it), shut down when it is destroyed.  In between, the
//! worker running the task updates the parts, and combineCounters, which
//! finishing children call on their parent from any thread, takes the lock.
class TaskHardwareCounters {
	//! Start of the task's counter area inside its block, or null when the
	//! area is empty.  Fixed at construction.
	void *_allocationAddress;

	//! Whether the task counts; written by initialize at submission.
	bool _enabled;

	//! Serialises combineCounters on this holder.
	SpinLock _spinlock;

public:
	inline TaskHardwareCounters(void *allocationAddress = nullptr) :
		_allocationAddress(allocationAddress),
		_enabled(false),
		_spinlock()
	{
	}

	//! Records whether the task counts; when it does, the parts of the
	//! enabled back-ends would be constructed in the area here.
	inline void initialize(bool enabled)
	{
		_enabled = enabled;
	}

	//! Ends counting; called before the task is destroyed.  The parts would
	//! be destroyed here.
	inline void shutdown()
	{
	}

	inline void *getAllocationAddress() const
	{
		return _allocationAddress;
	}

	inline bool isEnabled() const
	{
		return _enabled;
	}

	//! The task's PAPI part; PAPI is not built, so there is none.
	inline TaskHardwareCountersInterface *getPAPICounters() const
	{
		return nullptr;
	}

	//! The task's PQoS part; PQoS is not built, so there is none.
	inline TaskHardwareCountersInterface *getPQoSCounters() const
	{
		return nullptr;
	}

	//! The count of counter since the task started: 0 when the task does
	//! not count, or when the counter's back-end has no part (always, in
	//! this runtime).
	inline uint64_t getAccumulated(HWCounters::counters_t counter) const
	{
		if (!_enabled)
			return 0;

		TaskHardwareCountersInterface *part = nullptr;
		if (counter >= HWCounters::HWC_PAPI_MIN_EVENT && counter <= HWCounters::HWC_PAPI_MAX_EVENT)
			part = getPAPICounters();
		else if (counter >= HWCounters::HWC_PQOS_MIN_EVENT && counter <= HWCounters::HWC_PQOS_MAX_EVENT)
			part = getPQoSCounters();
		return (part != nullptr) ? part->getAccumulated(counter) : 0;
	}

	//! Adds a child's counts to this task's; any thread.
	inline void combineCounters(const TaskHardwareCounters &other)
	{
		_spinlock.lock();
		TaskHardwareCountersInterface *pqos = getPQoSCounters();
		if (pqos != nullptr && other.getPQoSCounters() != nullptr)
			pqos->combineCounters(other.getPQoSCounters());
		TaskHardwareCountersInterface *papi = getPAPICounters();
		if (papi != nullptr && other.getPAPICounters() != nullptr)
			papi->combineCounters(other.getPAPICounters());
		_spinlock.unlock();
	}

	//! Bytes of the per-task area: the PAPI part's when PAPI is enabled plus
	//! the PQoS part's when PQoS is.  Neither back-end is built, so both are
	//! 0 whatever the configuration, and the task block's layout folds the
	//! area away at compile time.
	static constexpr size_t getAllocationSize()
	{
		return 0;
	}
};

#endif // KORDO_TASK_HARDWARE_COUNTERS_HPP
