#ifndef KORDO_MONITORING_HPP
#define KORDO_MONITORING_HPP

#include <atomic>
#include <cstddef>
#include <string>

#include "MonitoringSupport.hpp"
#include "kordo/task-info-registration.h"
#include "support/config/ConfigVariable.hpp"

class CPUMonitor;
class JsonFile;
class TaskMonitor;

//! Monitoring: with "monitoring.enabled", times every task in each of its
//! states, predicts each new task's time from its type's past instances
//! (and, through the wisdom file, from earlier runs), tracks how active
//! each CPU is and writes a report at shutdown.
//!
//! Disabled, the default, every notification is one flag test inline: the
//! work is out of line, behind it.  The task-type registry is filled either
//! way.
//!
//! Threads: preinitialize, initialize and shutdown run on the main thread
//! while no worker exists or after every worker has been joined; they alone
//! write the static state, which the notifications then read without a
//! lock (thread creation and joining order those writes with the reads).
//! Notifications come from every thread at once: a task's from the thread
//! running or finishing it, a CPU's from the thread owning it.  The
//! predictions may be asked for from any thread at any time.
//!
//! The task notifications take the task as any class that TaskMonitor
//! accepts: the runtime's Task, whose out-of-line parts Monitoring.cpp
//! instantiates, or a test's own (MonitoringNotifications.hpp).
class Monitoring {
	//! "monitoring.enabled"; shutdown sets it false.
	static ConfigVariable<bool> _enabled;

	//! "monitoring.verbose": write the report at shutdown.
	static ConfigVariable<bool> _verbose;

	//! "monitoring.wisdom": load the wisdom file at start, store it at
	//! shutdown.
	static ConfigVariable<bool> _wisdomEnabled;

	//! "monitoring.verbose_file": the report's path.
	static ConfigVariable<std::string> _outputFile;

	//! The wisdom file while it is loaded, from preinitialize to the end of
	//! its store.
	static JsonFile *_wisdom;

	//! From initialize to shutdown, when enabled.
	static CPUMonitor *_cpuMonitor;

	//! From preinitialize to shutdown, when enabled.
	static TaskMonitor *_taskMonitor;

	//! The last result of getPredictedCPUUsage; relaxed, a figure of its own.
	static std::atomic<size_t> _predictedCPUUsage;

	//! Bytes of each task's statistics area, fixed by preinitialize: a task
	//! is freed with the size it was allocated with, also after shutdown.
	static size_t _allocationSize;

	template <typename T>
	static void taskCreatedWhenEnabled(T *task);

	template <typename T>
	static void taskChangedStatusWhenEnabled(T *task, monitoring_task_status_t status);

	template <typename T>
	static void taskCompletedUserCodeWhenEnabled(T *task);

	template <typename T>
	static void taskFinishedWhenEnabled(T *task);

	static void cpuBecomesIdleWhenEnabled(int cpuIndex);
	static void cpuBecomesActiveWhenEnabled(int cpuIndex);

	//! The report, to "monitoring.verbose_file" or, when that cannot be
	//! opened, to standard output.
	static void displayStatistics();

	//! Seeds every registered type from the wisdom file.
	static void loadMonitoringWisdom();

	//! Writes this run's normalised costs to the wisdom file; a file that
	//! cannot be written is a warning.
	static void storeMonitoringWisdom();

public:
	Monitoring() = delete;

	//! When enabled: fixes the statistics area's size, creates the task
	//! monitor and, with "monitoring.wisdom", loads the wisdom file.  After
	//! the hardware counters' pre-initialisation, before the runtime's own
	//! task types exist.
	static void preinitialize();

	//! When enabled: creates the CPU monitor, one record per CPU of the CPU
	//! manager, which must be pre-initialised.
	static void initialize();

	//! initialize over numCPUs CPUs, without the CPU manager (tests).
	static void initialize(size_t numCPUs);

	//! When enabled: stores the wisdom file (with "monitoring.wisdom"),
	//! then writes the report (with "monitoring.verbose"), deletes the
	//! monitors and turns monitoring off for every later call.  After every
	//! worker has been joined.
	static void shutdown();

	static inline bool isEnabled()
	{
		return _enabled.getValue();
	}

	//! Bytes of each task's statistics area: 0 when disabled, else one
	//! TaskStatistics and its counter predictions.  The same from
	//! preinitialize to the end of the process.
	static inline size_t getAllocationSize()
	{
		return _allocationSize;
	}

	//! Gives the task type its statistics; enabled or not, so that every
	//! type has them.  After every registration with the task-type
	//! registry, any thread, any time.
	static void registerTasktype(kordo_task_info_t *taskInfo);

	//! The task was submitted: builds its record in its statistics area.
	template <typename T>
	static inline void taskCreated(T *task)
	{
		if (isEnabled())
			taskCreatedWhenEnabled(task);
	}

	template <typename T>
	static inline void taskChangedStatus(T *task, monitoring_task_status_t status)
	{
		if (isEnabled())
			taskChangedStatusWhenEnabled(task, status);
	}

	//! The task's body has returned.
	template <typename T>
	static inline void taskCompletedUserCode(T *task)
	{
		if (isEnabled())
			taskCompletedUserCodeWhenEnabled(task);
	}

	//! The task may be disposed of.
	template <typename T>
	static inline void taskFinished(T *task)
	{
		if (isEnabled())
			taskFinishedWhenEnabled(task);
	}

	//! cpuIndex: the CPU's index among the runtime's CPUs.
	static inline void cpuBecomesIdle(int cpuIndex)
	{
		if (isEnabled())
			cpuBecomesIdleWhenEnabled(cpuIndex);
	}

	static inline void cpuBecomesActive(int cpuIndex)
	{
		if (isEnabled())
			cpuBecomesActiveWhenEnabled(cpuIndex);
	}

	//! How many CPUs the pending predicted work would keep busy for time
	//! microseconds, at most the CPUs available now; 0 when disabled.
	static size_t getPredictedCPUUsage(size_t time);

	//! Microseconds the pending predicted work will still take at the CPUs'
	//! activeness so far; 0 when disabled or when nothing is pending.
	static double getPredictedElapsedTime();

	// The parts of the two predictions, which tests check alone.

	//! Over every task type whose prediction for its pending cost exceeds
	//! what its descendants completed already: the sum of the differences
	//! (microseconds) and of the types' predictionless instances.
	static void getPendingWorkload(double &workload, size_t &predictionless);

	//! The predictionless instances, or 1 when there are none, plus the
	//! workload over time, truncated; at most availableCPUs.  A time of 0
	//! with work pending asks for every available CPU.
	static size_t computeCPUUsage(double workload, size_t predictionless, size_t time, size_t availableCPUs);

	//! workload over activeness; with every CPU idle throughout (activeness
	//! 0) the workload itself, as if on one CPU.
	static double computeElapsedTime(double workload, double activeness);
};

#endif // KORDO_MONITORING_HPP
