#ifndef KORDO_HARDWARE_COUNTERS_HPP
#define KORDO_HARDWARE_COUNTERS_HPP

#include <cstddef>
#include <string>
#include <vector>

#include "SupportedHardwareCounters.hpp"
#include "support/config/ConfigVariable.hpp"

class HardwareCountersInterface;
class Task;

//! The hardware-counter facility: reads the options, decides which back-ends
//! and which counters are on, creates and deletes the back-ends, and passes
//! the tracking points' updates to them.  Only the RAPL back-end is built;
//! PAPI and PQoS can be named in the configuration and are then switched
//! off with a warning.
//!
//! Threads: preinitialize, initialize and shutdown run on the main thread
//! while no worker exists or after every worker has been joined; they alone
//! write the state below, which everything else only reads (thread creation
//! and joining order those writes with the workers' reads).  The updates run
//! on the worker concerned, on its own thread, task and CPU parts.
//!
//! The per-task and per-thread operations test one flag inline and return
//! when no back-end is enabled; with RAPL alone the updates find nothing
//! further to do (RAPL is read only when it is created and when it is
//! deleted), and only submission records in the task that it counts.
class HardwareCounters {
	//! "hardware_counters.verbose": write the back-ends' reports.
	static ConfigVariable<bool> _verbose;

	//! "hardware_counters.verbose_file": where the reports go.
	static ConfigVariable<std::string> _verboseFile;

	//! The back-ends; null while they do not exist.
	static HardwareCountersInterface *_papiBackend;
	static HardwareCountersInterface *_pqosBackend;
	static HardwareCountersInterface *_raplBackend;

	//! Whether the configuration enabled any back-end; it stays so when
	//! preinitialize switches PAPI or PQoS off.
	static bool _anyBackendEnabled;

	//! Per back-end, indexed by HWCounters::backends_t.
	static bool _enabled[HWCounters::NUM_BACKENDS];

	//! The enabled counters: PAPI's, then PQoS's, each in identifier order
	//! (both at once is a fatal error).  Counters of a back-end that is not
	//! built are dropped by preinitialize.
	static std::vector<HWCounters::counters_t> _enabledCounters;

	//! Length of _enabledCounters, fixed by preinitialize.
	static size_t _numEnabledCounters;

	//! Whether a back-end that counts per task and per thread is enabled.
	//! RAPL has nothing to do between its two readings: with it alone the
	//! updates get past the first test and stop here, inline.
	static inline bool countsPerTask()
	{
		return _enabled[HWCounters::PAPI_BACKEND] || _enabled[HWCounters::PQOS_BACKEND];
	}

	static void taskCreatedWhenEnabled(Task *task, bool enabled);
	static void taskCombineCountersWhenEnabled(Task *parent, Task *child);
	static void updateTaskCountersWhenEnabled(Task *task);
	static void updateRuntimeCountersWhenEnabled();

public:
	HardwareCounters() = delete;

	//! Reads the configuration and switches off the back-ends that are not
	//! built, each with its warning.  A configuration that enables both PAPI
	//! and PQoS is a fatal error.  Before the host topology is read.
	static void preinitialize();

	//! Creates the enabled back-ends (RAPL reads its counters for the first
	//! time here).  After the CPU manager's pre-initialisation, whose CPU
	//! and package counts RAPL needs; RAPL on a machine without it is fatal.
	static void initialize();

	//! Deletes the back-ends (RAPL reads its counters again and writes its
	//! report); afterwards nothing is enabled.  After monitoring's shutdown.
	static void shutdown();

	//! The steps of preinitialize, public so that their results can be
	//! inspected: loadConfiguration starts from nothing enabled each time.
	static void loadConfiguration();
	static void checkIncompatibilities();

	static inline bool isBackendEnabled(HWCounters::backends_t backend)
	{
		return _enabled[backend];
	}

	//! The counters monitoring records, in the order it stores them.
	static inline const std::vector<HWCounters::counters_t> &getEnabledCounters()
	{
		return _enabledCounters;
	}

	static inline size_t getNumEnabledCounters()
	{
		return _numEnabledCounters;
	}

	//! A new worker, on itself.
	static void threadInitialized();

	//! A worker before it ends, on itself.
	static void threadShutdown();

	//! A task is submitted; enabled: whether it counts.
	static inline void taskCreated(Task *task, bool enabled)
	{
		if (_anyBackendEnabled)
			taskCreatedWhenEnabled(task, enabled);
	}

	//! Adds child's counts to its parent's; any thread.
	static inline void taskCombineCounters(Task *parent, Task *child)
	{
		if (_anyBackendEnabled)
			taskCombineCountersWhenEnabled(parent, child);
	}

	//! The task leaves its own code for the runtime's, on the calling
	//! worker.  Off a worker thread there are no counters to read, and
	//! nothing happens.
	static inline void updateTaskCounters(Task *task)
	{
		if (_anyBackendEnabled && countsPerTask())
			updateTaskCountersWhenEnabled(task);
	}

	//! The runtime returns to task code (or the thread suspends or ends):
	//! what the calling worker counted since its last update was the
	//! runtime's, on its CPU.  Off a worker thread, or on a worker without
	//! a CPU, nothing happens.
	static inline void updateRuntimeCounters()
	{
		if (_anyBackendEnabled && countsPerTask())
			updateRuntimeCountersWhenEnabled();
	}
};

#endif // KORDO_HARDWARE_COUNTERS_HPP
