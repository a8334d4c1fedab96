#ifndef KORDO_INSTRUMENT_SUPPORT_THREAD_LOCAL_SUPPORT_HPP
#define KORDO_INSTRUMENT_SUPPORT_THREAD_LOCAL_SUPPORT_HPP

// How a back-end finds the instrumentation data of the calling thread and
// of the CPU it runs on.  Compiled into every back-end that keeps such
// data, over that back-end's own types.

#include <InstrumentCPULocalData.hpp>
#include <InstrumentExternalThreadLocalData.hpp>
#include <InstrumentThreadLocalData.hpp>

namespace Instrument {
	//! The calling worker's data; on any other thread, a record of that
	//! thread's own, built on its first use.  Not one record shared by the
	//! non-workers: their hooks run concurrently, and a shared one would be
	//! written by several threads at once.
	ThreadLocalData &getThreadLocalData();

	//! The data of the calling worker's current CPU (it must have one), or
	//! of the leader thread's CPU on the leader; none (null) on any other
	//! thread.  A thread the runtime does not know yet is first registered
	//! as the external thread "external".
	CPULocalData *getCPULocalData();

	//! The calling external thread's data; a thread the runtime does not
	//! know yet is first registered as the external thread "external".
	//! Not on worker threads.
	ExternalThreadLocalData &getExternalThreadLocalData();
}

#endif // KORDO_INSTRUMENT_SUPPORT_THREAD_LOCAL_SUPPORT_HPP
