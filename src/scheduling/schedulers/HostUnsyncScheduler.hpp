#ifndef KORDO_HOST_UNSYNC_SCHEDULER_HPP
#define KORDO_HOST_UNSYNC_SCHEDULER_HPP

#include <cstdint>
#include <vector>

#include "UnsyncScheduler.hpp"

//! The NUMA facts the host scheduler is built from.  The default comes from
//! the NUMA manager and the host topology; tests may describe a machine of
//! their own.
struct HostQueueLayout {
	//! Tracked NUMA domains: one ready queue index each (at least 1).
	size_t _numQueues;

	//! Whether domain i gets a queue (ignored with a single queue).
	std::vector<bool> _validNodes;

	//! Row-major distances between domains, _numQueues x _numQueues; must
	//! outlive the scheduler.  Read only when more than one queue exists.
	const uint64_t *_distances;

	//! The running process's tracked domains and host distances.
	static HostQueueLayout fromHost();
};

//! One ready queue per tracked NUMA domain plus the deadline queue, which is
//! looked at first.  A CPU whose own queue is empty steals from another
//! domain: the first near queue holding many tasks at once, else the queue
//! of best score (100 / distance + load / 5, later queues win ties).
class HostUnsyncScheduler : public UnsyncScheduler {
public:
	HostUnsyncScheduler(SchedulingPolicy policy, bool enablePriority);

	HostUnsyncScheduler(SchedulingPolicy policy, bool enablePriority, const HostQueueLayout &layout);

	~HostUnsyncScheduler();

	//! cp: a host CPU (any compute place when there is one queue).
	Task *getReadyTask(ComputePlace *computePlace) override;
};

#endif // KORDO_HOST_UNSYNC_SCHEDULER_HPP
