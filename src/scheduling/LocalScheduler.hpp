#ifndef KORDO_LOCAL_SCHEDULER_HPP
#define KORDO_LOCAL_SCHEDULER_HPP

#include "SchedulerInterface.hpp"

//! The scheduler object of a run on one process.
class LocalScheduler : public SchedulerInterface {
public:
	std::string getName() const override
	{
		return "LocalScheduler";
	}
};

#endif // KORDO_LOCAL_SCHEDULER_HPP
