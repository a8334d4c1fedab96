#ifndef KORDO_THROTTLE_HPP
#define KORDO_THROTTLE_HPP

class Task;
class WorkerThread;

// Stand-in until the task-creation throttle lands: it is never active.
class Throttle {
public:
	static inline bool isActive()
	{
		return false;
	}

	//! True when the creator ran other work and must check again.
	static inline bool engage(Task *, WorkerThread *)
	{
		return false;
	}
};

#endif // KORDO_THROTTLE_HPP
