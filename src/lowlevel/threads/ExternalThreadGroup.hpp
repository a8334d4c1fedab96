#ifndef KORDO_EXTERNAL_THREAD_GROUP_HPP
#define KORDO_EXTERNAL_THREAD_GROUP_HPP

#include <vector>

#include "lowlevel/PaddedTicketSpinLock.hpp"

class ExternalThread;

//! Owns the external threads that are deleted at shutdown (the main
//! thread).  There is one group, from initialize to shutdown; any thread may
//! register a thread in between.
class ExternalThreadGroup {
	//! The single group; created by initialize, deleted by shutdown.
	static ExternalThreadGroup *_externalThreadGroup;

	//! The registered threads, owned by the group; guarded by _lock.
	std::vector<ExternalThread *> _externalThreads;

	//! Guards _externalThreads.
	PaddedTicketSpinLock<int, 64> _lock;

	ExternalThreadGroup() : _externalThreads(), _lock()
	{
	}

public:
	ExternalThreadGroup(const ExternalThreadGroup &) = delete;
	ExternalThreadGroup &operator=(const ExternalThreadGroup &) = delete;

	//! Creates the group; called once, before any registration.
	static void initialize();

	//! Hands the thread (allocated with new, not null) to the group, which
	//! deletes it at shutdown.  The group must exist.
	static void registerExternalThread(ExternalThread *externalThread);

	//! Deletes every registered thread, in registration order, and then the
	//! group.  No registration may run concurrently or follow.
	static void shutdown();

	//! Appends the thread; thread-safe.
	void add(ExternalThread *externalThread);

	//! Deletes every registered thread in registration order; thread-safe.
	void deleteAll();
};

#endif // KORDO_EXTERNAL_THREAD_GROUP_HPP
