/*
 * Drives the leader's life cycle: initialize creates and starts it, body ticks until the exit flag
 * is set, and shutdown sets the flag, joins and deletes. The singleton pointer has no lock; the
 * leader can use it because it is set before the thread starts and cleared after the join.
 */
#include <cassert>
#include <ctime>
#include <typeinfo>

#include <InstrumentLeaderThread.hpp>
#include <InstrumentThreadManagement.hpp>

#include "LeaderThread.hpp"

LeaderThread *LeaderThread::_singleton = nullptr;

LeaderThread::LeaderThread(CPU *leaderThreadCPU) :
	HelperThread("leader-thread"),
	_mustExit(false),
	_leaderThreadCPU(leaderThreadCPU)
{
}

void LeaderThread::initialize(CPU *leaderThreadCPU)
{
	assert(leaderThreadCPU != nullptr && "leaderThreadCPU != nullptr");
	assert(_singleton == nullptr);
	_singleton = new LeaderThread(leaderThreadCPU);
	_singleton->start(nullptr);
}

void LeaderThread::shutdown()
{
	assert(_singleton != nullptr && "_singleton != nullptr");
	bool expected = false;
	// The exchange stays outside the assert so that builds with NDEBUG still set the flag.
	[[maybe_unused]] const bool exchanged = _singleton->_mustExit.compare_exchange_strong(expected, true, std::memory_order_seq_cst);
	assert(exchanged && !expected && "!expected");
	// Must precede the delete, because body reads _mustExit until it ends.
	_singleton->join();
	delete _singleton;
	_singleton = nullptr;
}

bool LeaderThread::isLeaderThread()
{
	KernelLevelThread *current = KernelLevelThread::getCurrentKernelLevelThread();
	// typeid on a dereferenced null pointer throws, so null is tested first. The match is exact: a
	// subclass of LeaderThread would not count.
	return current != nullptr && typeid(*current) == typeid(LeaderThread);
}

CPU *LeaderThread::getComputePlace()
{
	assert(_singleton != nullptr);
	return _singleton->_leaderThreadCPU;
}

void LeaderThread::body()
{
	initializeHelperThread();
	Instrument::threadHasResumed(getInstrumentationId());
	Instrument::leaderThreadBegin();

	// Relaxed: the request needs no ordering (the join orders the rest),
	// only to be seen at the next tick.
	while (!_mustExit.load(std::memory_order_relaxed)) {
		// Set anew at each tick, since the sleep overwrites it with the time left; 1000000 ns is 1
		// ms.
		struct timespec delay = {0, 1000000};
		Instrument::threadWillSuspend(getInstrumentationId());
		// An interrupted sleep continues with the time left.
		while (nsleep(&delay, &delay) != 0) {
		}
		Instrument::threadHasResumed(getInstrumentationId());
		Instrument::leaderThreadSpin();
	}

	Instrument::leaderThreadEnd();
	Instrument::threadWillShutdown(getInstrumentationId());
}
