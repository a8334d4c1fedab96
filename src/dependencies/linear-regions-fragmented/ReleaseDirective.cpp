// The release directive functions of the C interface.

#include <cassert>

#include "DataAccessRegistration.hpp"
#include "DataAccessRegistrationInternals.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "hardware/places/ComputePlace.hpp"
#include "kordo/multidimensional-release.h"
#include "lowlevel/FatalErrorHandler.hpp"
#include "tasks/Task.hpp"

// Lets a running task give up part of its declared accesses before it ends. The exported C
// functions fix the access type and weakness as template arguments and forward to release_access,
// which finds the task through the calling worker thread, turns the section bounds into a region
// and hands it to the engine together with the worker's compute place and dependency data.
#define KORDO_EXPORT __attribute__((visibility("default")))

namespace {
	//! Releases the section of the task that runs on the calling worker.
	//! The weakness goes to the engine as the function names it.
	template <DataAccessType ACCESS_TYPE, bool WEAK>
	void release_access(void *baseAddress, long, long dim1start, long dim1end)
	{
		// No handler is passed in, so the call has to come from a worker thread that is running
		// the task concerned. The asserts state this precondition and vanish in builds with
		// NDEBUG.
		WorkerThread *currentThread = WorkerThread::getCurrentWorkerThread();
		assert(currentThread != nullptr);
		Task *task = currentThread->getTask();
		assert(task != nullptr);
		ComputePlace *computePlace = currentThread->getComputePlace();
		assert(computePlace != nullptr);

		// Taken as a size, a negative length would release everything from
		// the start on.
		FatalErrorHandler::failIf(dim1end < dim1start,
			"Task ", DataAccessRegistration::taskLabel(task), " releases a section that ends (", dim1end,
			") before it starts (", dim1start, ")");

		// The bounds are byte offsets from baseAddress and the end is exclusive: base 0x1000 with
		// start 16 and end 48 gives 32 bytes at 0x1010. Equal bounds pass the check and reach the
		// engine as a zero-length region.
		DataAccessRegion region(static_cast<char *>(baseAddress) + dim1start, (size_t) (dim1end - dim1start));
		DataAccessRegistration::releaseAccessRegion(task, region, ACCESS_TYPE, WEAK,
			computePlace, computePlace->getDependencyData(), nullptr);
	}
}

extern "C" {
	// dim1size is accepted to match the C interface but has no effect, because release_access
	// leaves that parameter unnamed; the section is not checked against it.
	KORDO_EXPORT void kordo_release_read_1(void *base_address, long dim1size, long dim1start, long dim1end)
	{
		release_access<READ_ACCESS_TYPE, false>(base_address, dim1size, dim1start, dim1end);
	}

	KORDO_EXPORT void kordo_release_write_1(void *base_address, long dim1size, long dim1start, long dim1end)
	{
		release_access<WRITE_ACCESS_TYPE, false>(base_address, dim1size, dim1start, dim1end);
	}

	KORDO_EXPORT void kordo_release_readwrite_1(void *base_address, long dim1size, long dim1start, long dim1end)
	{
		release_access<READWRITE_ACCESS_TYPE, false>(base_address, dim1size, dim1start, dim1end);
	}

	KORDO_EXPORT void kordo_release_concurrent_1(void *base_address, long dim1size, long dim1start, long dim1end)
	{
		release_access<CONCURRENT_ACCESS_TYPE, false>(base_address, dim1size, dim1start, dim1end);
	}

	KORDO_EXPORT void kordo_release_commutative_1(void *base_address, long dim1size, long dim1start, long dim1end)
	{
		release_access<COMMUTATIVE_ACCESS_TYPE, false>(base_address, dim1size, dim1start, dim1end);
	}

	// The weak functions differ from the strong ones only in the flag that reaches the engine; the
	// region is computed the same way.
	KORDO_EXPORT void kordo_release_weak_read_1(void *base_address, long dim1size, long dim1start, long dim1end)
	{
		release_access<READ_ACCESS_TYPE, true>(base_address, dim1size, dim1start, dim1end);
	}

	KORDO_EXPORT void kordo_release_weak_write_1(void *base_address, long dim1size, long dim1start, long dim1end)
	{
		release_access<WRITE_ACCESS_TYPE, true>(base_address, dim1size, dim1start, dim1end);
	}

	KORDO_EXPORT void kordo_release_weak_readwrite_1(void *base_address, long dim1size, long dim1start, long dim1end)
	{
		release_access<READWRITE_ACCESS_TYPE, true>(base_address, dim1size, dim1start, dim1end);
	}

	KORDO_EXPORT void kordo_release_weak_commutative_1(void *base_address, long dim1size, long dim1start, long dim1end)
	{
		release_access<COMMUTATIVE_ACCESS_TYPE, true>(base_address, dim1size, dim1start, dim1end);
	}
}
