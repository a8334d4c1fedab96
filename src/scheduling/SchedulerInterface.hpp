#ifndef KORDO_SCHEDULER_INTERFACE_HPP
#define KORDO_SCHEDULER_INTERFACE_HPP

#include <cstddef>
#include <string>

#include "ReadyTaskHint.hpp"
#include "SchedulingPolicy.hpp"
#include "kordo/devices.h"
#include "support/config/ConfigVariable.hpp"

class ComputePlace;
class DeviceScheduler;
class HostScheduler;
class Task;

//! The installed scheduler object: one synchronised scheduler for the host
//! CPUs and one per device type with compute places; routes every call by
//! device type.  Built during start-up, before any worker runs, and only
//! read afterwards.
class SchedulerInterface {
protected:
	//! Owned.
	HostScheduler *_hostScheduler;

	//! By device type; only FPGA and broadcaster can be non-null.  Owned.
	DeviceScheduler *_deviceSchedulers[kordo_device_type_num];

	static ConfigVariable<std::string> _schedulingPolicy;
	static ConfigVariable<float> _enableImmediateSuccessor;
	static ConfigVariable<bool> _enablePriority;

	//! The device scheduler that takes tasks of that type; a type without
	//! one (it has no compute places) is a fatal error.
	DeviceScheduler *getDeviceScheduler(int type) const;

	//! For test doubles: an object with no schedulers at all, whose
	//! subclass answers every call itself.
	struct without_schedulers_t {
	};
	SchedulerInterface(without_schedulers_t);

public:
	//! Reads the settings, registers "schedulingPolicy" and builds the host
	//! scheduler and the device schedulers of the FPGA and broadcaster types.
	//! An unknown scheduler.policy is fatal.
	SchedulerInterface();

	SchedulerInterface(const SchedulerInterface &) = delete;
	SchedulerInterface &operator=(const SchedulerInterface &) = delete;

	//! Every queue must be empty.
	virtual ~SchedulerInterface();

	//! Any thread; computePlace is the caller's CPU or null.
	virtual void addReadyTask(Task *task, ComputePlace *computePlace, ReadyTaskHint hint);

	//! Any thread: a batch of one device type sharing a place and a hint.
	virtual void addReadyTasks(kordo_device_t type, Task **tasks, size_t count, ComputePlace *computePlace, ReadyTaskHint hint);

	//! The compute place's own thread: a task for it, or null.
	virtual Task *getReadyTask(ComputePlace *computePlace);

	//! Whether a thread is serving the host scheduler now.
	virtual bool isServingTasks() const;

	virtual std::string getName() const = 0;

	//! "fifo" or "lifo"; anything else is fatal.
	static SchedulingPolicy parsePolicy(const std::string &policy);

	static inline bool isPriorityEnabled()
	{
		return _enablePriority.getValue();
	}

	static inline float getImmediateSuccessorAlpha()
	{
		return _enableImmediateSuccessor.getValue();
	}

	//! The host scheduler; for tests and diagnostics.
	inline HostScheduler *getHostScheduler() const
	{
		return _hostScheduler;
	}
};

#endif // KORDO_SCHEDULER_INTERFACE_HPP
