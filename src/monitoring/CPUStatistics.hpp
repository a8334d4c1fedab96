#ifndef KORDO_CPU_STATISTICS_HPP
#define KORDO_CPU_STATISTICS_HPP

#include <mutex>

#include "lowlevel/SpinLock.hpp"
#include "support/Chrono.hpp"

//! How long one CPU has been active (running a worker with work) and idle
//! since monitoring started.
//!
//! Threads: the state changes come from the thread that owns the CPU at
//! that moment, one at a time; queries come from any thread (the program
//! asking for the predicted elapsed time, the report).  A query brings the
//! running chronometer up to date, so it writes too: the lock serialises
//! both.  It is the CPU's own and is held for a few clock readings.
class CPUStatistics {
public:
	enum cpu_status_t {
		idle_status = 0,
		active_status,
		num_cpu_status
	};

private:
	//! Guards everything below.
	SpinLock _lock;

	cpu_status_t _currentStatus;

	//! Indexed by cpu_status_t.
	Chrono _chronos[num_cpu_status];

	//! Under the lock.
	inline void changeStatus(cpu_status_t status)
	{
		_chronos[_currentStatus].continueAt(_chronos[status]);
		_currentStatus = status;
	}

public:
	//! Idle from now on, until the first activation.
	inline CPUStatistics() :
		_lock(),
		_currentStatus(idle_status),
		_chronos()
	{
		_chronos[idle_status].start();
	}

	CPUStatistics(const CPUStatistics &) = delete;
	CPUStatistics &operator=(const CPUStatistics &) = delete;

	inline void cpuBecomesActive()
	{
		std::lock_guard<SpinLock> guard(_lock);
		changeStatus(active_status);
	}

	inline void cpuBecomesIdle()
	{
		std::lock_guard<SpinLock> guard(_lock);
		changeStatus(idle_status);
	}

	//! The active share of the time so far, 0 to 1; 0 while no time has
	//! passed.  The running state goes on from the query without a loss.
	inline float getActiveness()
	{
		std::lock_guard<SpinLock> guard(_lock);
		// Stopped and restarted at one reading: the state continues.
		_chronos[_currentStatus].continueAt(_chronos[_currentStatus]);
		const double active = (double) _chronos[active_status];
		const double idle = (double) _chronos[idle_status];
		if (active + idle == 0.0)
			return 0.0f;
		return (float) (active / (active + idle));
	}
};

#endif // KORDO_CPU_STATISTICS_HPP
