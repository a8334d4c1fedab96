/*
 * Keeps one list of heap-allocated threads and deletes them together at shutdown. initialize must
 * run first, since registration reaches the list through the static pointer; shutdown empties the
 * list before it deletes the group. Adding and deleting take the same ticket lock.
 */
#include <cassert>
#include <mutex>

#include "ExternalThread.hpp"
#include "ExternalThreadGroup.hpp"

ExternalThreadGroup *ExternalThreadGroup::_externalThreadGroup = nullptr;

void ExternalThreadGroup::initialize()
{
	assert(_externalThreadGroup == nullptr && "_externalThreadGroup == nullptr");
	_externalThreadGroup = new ExternalThreadGroup();
	assert(_externalThreadGroup != nullptr && "_externalThreadGroup != nullptr");
}

void ExternalThreadGroup::registerExternalThread(ExternalThread *externalThread)
{
	assert(externalThread != nullptr && "externalThread != nullptr");
	assert(_externalThreadGroup != nullptr && "_externalThreadGroup != nullptr");
	_externalThreadGroup->add(externalThread);
}

void ExternalThreadGroup::shutdown()
{
	assert(_externalThreadGroup != nullptr && "_externalThreadGroup != nullptr");
	_externalThreadGroup->deleteAll();
	// deleteAll has released the lock by now; the lock dies with the group, and its destructor
	// asserts that no ticket is outstanding.
	delete _externalThreadGroup;
	_externalThreadGroup = nullptr;
}

void ExternalThreadGroup::add(ExternalThread *externalThread)
{
	std::lock_guard<PaddedTicketSpinLock<int, 64>> guard(_lock);
	_externalThreads.push_back(externalThread);
}

void ExternalThreadGroup::deleteAll()
{
	std::lock_guard<PaddedTicketSpinLock<int, 64>> guard(_lock);
	for (ExternalThread *thread : _externalThreads) {
		assert(thread != nullptr && "thread != nullptr");
		delete thread;
	}
	_externalThreads.clear();
}
