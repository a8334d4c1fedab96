#ifndef KORDO_INSTRUMENT_SUPPORT_THREAD_LOCAL_DATA_SUPPORT_HPP
#define KORDO_INSTRUMENT_SUPPORT_THREAD_LOCAL_DATA_SUPPORT_HPP

// The look-ups of the calling thread's and CPU's instrumentation data that
// every back-end with data of its own compiles (the back-end's types come
// from its folder).  They need the runtime's thread classes, so they live
// in the source file, and the back-end compiles it among its sources.

#include <InstrumentCPULocalData.hpp>
#include <InstrumentExternalThreadLocalData.hpp>
#include <InstrumentThreadLocalData.hpp>

namespace Instrument {
	//! The record of a thread that is not a worker: private to the calling
	//! thread (thread_local), built on first use.  Any thread.
	ThreadLocalData &getSentinelNonWorkerThreadLocalData();

	//! The calling worker's record, or on any other thread its sentinel
	//! record.  Any thread.
	ThreadLocalData &getThreadLocalData();

	//! The data of the calling worker's current CPU (the worker must have
	//! one), or on the leader thread that of its compute place; null on any
	//! other thread.  A thread the runtime does not know is first registered
	//! as the external thread "external".
	CPULocalData *getCPULocalData();

	//! The calling external thread's data; a thread the runtime does not
	//! know is first registered as the external thread "external" (the
	//! external-thread group must exist).  Not on worker threads.
	ExternalThreadLocalData &getExternalThreadLocalData();
}

#endif // KORDO_INSTRUMENT_SUPPORT_THREAD_LOCAL_DATA_SUPPORT_HPP
