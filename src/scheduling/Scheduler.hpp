#ifndef KORDO_SCHEDULER_HPP
#define KORDO_SCHEDULER_HPP

#include <atomic>

// Stand-in until the scheduler lands: only the serving query that the CPU
// manager consults before letting a CPU go idle.  The flag is what the host
// scheduler's serving flag will be; nothing in the runtime sets it yet.
class Scheduler {
	static std::atomic<bool> _servingTasks;

public:
	//! Whether some thread serves the host scheduler's lock right now.
	static inline bool isServingTasks()
	{
		return _servingTasks.load(std::memory_order_acquire);
	}

	//! Stand-in only: what the host scheduler's server sets and clears.
	static inline void setServingTasks(bool serving)
	{
		_servingTasks.store(serving, std::memory_order_release);
	}
};

#endif // KORDO_SCHEDULER_HPP
