#ifndef KORDO_HARDWARE_COUNTERS_INTERFACE_HPP
#define KORDO_HARDWARE_COUNTERS_INTERFACE_HPP

class CPUHardwareCountersInterface;
class TaskHardwareCountersInterface;
class ThreadHardwareCountersInterface;

//! One counter back-end, created and deleted by the facade (HardwareCounters)
//! on the main thread while no worker runs.  The per-thread and per-task
//! operations run on the worker concerned, on its own parts.
class HardwareCountersInterface {
public:
	virtual ~HardwareCountersInterface()
	{
	}

	//! The calling worker starts; thread is its part.
	virtual void threadInitialized(ThreadHardwareCountersInterface *thread) = 0;

	//! The calling worker ends.
	virtual void threadShutdown(ThreadHardwareCountersInterface *thread) = 0;

	//! The current task leaves its own code: what the thread counted since
	//! the last update goes to the task.
	virtual void updateTaskCounters(ThreadHardwareCountersInterface *thread, TaskHardwareCountersInterface *task) = 0;

	//! The runtime hands the thread back to task code (or the thread stops):
	//! what it counted since the last update was the runtime's, on cpu.
	virtual void updateRuntimeCounters(CPUHardwareCountersInterface *cpu, ThreadHardwareCountersInterface *thread) = 0;

	//! Writes the back-end's report; the default has none.
	virtual void displayStatistics() const
	{
	}
};

#endif // KORDO_HARDWARE_COUNTERS_INTERFACE_HPP
