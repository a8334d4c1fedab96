#ifndef KORDO_SCHEDULING_POLICY_HPP
#define KORDO_SCHEDULING_POLICY_HPP

//! At which end of a ready queue a regular task joins: the front under
//! LIFO_POLICY, the back under FIFO_POLICY.  Tasks always leave by the front.
enum SchedulingPolicy {
	LIFO_POLICY = 0,
	FIFO_POLICY = 1
};

#endif // KORDO_SCHEDULING_POLICY_HPP
