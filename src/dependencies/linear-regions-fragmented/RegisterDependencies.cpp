// The one-dimensional registration functions of the C interface; the
// one-dimensional reductions are members of the multidimensional family
// (MultidimensionalAPIToLinear.cpp), which ends here.

#include <cassert>
#include <cstdint>

#include <InstrumentDependenciesByAccess.hpp>
#include <InstrumentThreadInstrumentationContext.hpp>

#include "DataAccessRegistration.hpp"
#include "DataAccessRegistrationInternals.hpp"
#include "MultidimensionalAPI.hpp"
#include "kordo/dependencies.h"
#include "lowlevel/FatalErrorHandler.hpp"
#include "tasks/Task.hpp"

// Turns the access declarations that compiled code makes for a task into registrations with the
// dependency engine. Each exported C function picks an access type and a weakness as template
// arguments and forwards to register_access, which settles the effective weakness, reports the
// access to the instrumentation, drops empty ones and passes the rest on as a region. Reductions
// enter through registerReduction and take the same path, with their own indices in place of the
// no_reduction constants. Default visibility keeps the C functions linkable from outside even when
// the library is built with hidden symbols.
#define KORDO_EXPORT __attribute__((visibility("default")))

namespace {
	template <DataAccessType ACCESS_TYPE, bool WEAK>
	void register_access(void *handler, void *start, size_t length, int symbolIndex,
		reduction_type_and_operator_index_t reductionTypeAndOperatorIndex, reduction_index_t reductionIndex)
	{
		// The handler comes from compiled code: the one register_depinfo
		// received.
		FatalErrorHandler::failIf(handler == nullptr, DataAccessRegistration::nullHandlerMessage);
		// The cast is unchecked: a handler that points to anything but a Task gives undefined
		// behaviour, since only null is caught above.
		Task *task = static_cast<Task *>(handler);

		// The declared weakness is not final. A strong access becomes weak in a taskloop source,
		// and a weak one becomes strong in a final task, unless that task is also a taskloop
		// source.
		bool weak;
		if (!WEAK)
			weak = task->isTaskloopSource();
		else
			weak = !task->isFinal() || task->isTaskloopSource();

		// Stands before the empty check, so the instrumentation also sees null and zero-length
		// declarations, with the weakness settled above.
		Instrument::registerTaskAccess(task->getInstrumentationTaskId(), ACCESS_TYPE, weak, start, length,
			Instrument::ThreadInstrumentationContext::getCurrent());

		// Must precede the range check: with length 0, length - 1 wraps to the largest size_t and
		// a harmless empty access would be fatal.
		if ((start == nullptr) || (length == 0))
			return;

		// A region past the last address would wrap around and cover memory
		// the program never named.
		FatalErrorHandler::failIf(length - 1 > UINTPTR_MAX - reinterpret_cast<uintptr_t>(start),
			"Task ", DataAccessRegistration::taskLabel(task), " declares ", length, " bytes at ", start,
			", which run past the end of the address space");

		// The last byte is addressable from here on. With 64-bit addresses, 16 bytes at
		// 0xFFFFFFFFFFFFFFF0 pass because 15 is not above 15, while 17 bytes fail.
		DataAccessRegion region(start, length);
		DataAccessRegistration::registerTaskDataAccess(task, ACCESS_TYPE, weak, region, symbolIndex,
			reductionTypeAndOperatorIndex, reductionIndex);
	}
}

namespace MultidimensionalAPI {
	template <bool WEAK>
	void registerReduction(int reductionOperation, int reductionIndex, void *handler, void *start, size_t length, int symbolIndex)
	{
		// The argument order changes here: the two reduction numbers come first in this family and
		// last in register_access. reductionOperation carries type and operator in one number.
		register_access<REDUCTION_ACCESS_TYPE, WEAK>(handler, start, length, symbolIndex, reductionOperation, reductionIndex);
	}

	// The template body is visible in this source file only, so callers elsewhere link against
	// these two explicit instantiations.
	template void registerReduction<false>(int, int, void *, void *, size_t, int);
	template void registerReduction<true>(int, int, void *, void *, size_t, int);
}

extern "C" {
	KORDO_EXPORT void kordo_register_read_depinfo(void *handler, void *start, size_t length, int symbolIndex)
	{
		register_access<READ_ACCESS_TYPE, false>(handler, start, length, symbolIndex, no_reduction_type_and_operator, no_reduction_index);
	}

	KORDO_EXPORT void kordo_register_write_depinfo(void *handler, void *start, size_t length, int symbolIndex)
	{
		register_access<WRITE_ACCESS_TYPE, false>(handler, start, length, symbolIndex, no_reduction_type_and_operator, no_reduction_index);
	}

	KORDO_EXPORT void kordo_register_readwrite_depinfo(void *handler, void *start, size_t length, int symbolIndex)
	{
		register_access<READWRITE_ACCESS_TYPE, false>(handler, start, length, symbolIndex, no_reduction_type_and_operator, no_reduction_index);
	}

	KORDO_EXPORT void kordo_register_weak_read_depinfo(void *handler, void *start, size_t length, int symbolIndex)
	{
		register_access<READ_ACCESS_TYPE, true>(handler, start, length, symbolIndex, no_reduction_type_and_operator, no_reduction_index);
	}

	KORDO_EXPORT void kordo_register_weak_write_depinfo(void *handler, void *start, size_t length, int symbolIndex)
	{
		register_access<WRITE_ACCESS_TYPE, true>(handler, start, length, symbolIndex, no_reduction_type_and_operator, no_reduction_index);
	}

	KORDO_EXPORT void kordo_register_weak_readwrite_depinfo(void *handler, void *start, size_t length, int symbolIndex)
	{
		register_access<READWRITE_ACCESS_TYPE, true>(handler, start, length, symbolIndex, no_reduction_type_and_operator, no_reduction_index);
	}

	// Has no weak counterpart here, so a concurrent access turns weak only in a taskloop source.
	KORDO_EXPORT void kordo_register_concurrent_depinfo(void *handler, void *start, size_t length, int symbolIndex)
	{
		register_access<CONCURRENT_ACCESS_TYPE, false>(handler, start, length, symbolIndex, no_reduction_type_and_operator, no_reduction_index);
	}

	KORDO_EXPORT void kordo_register_commutative_depinfo(void *handler, void *start, size_t length, int symbolIndex)
	{
		register_access<COMMUTATIVE_ACCESS_TYPE, false>(handler, start, length, symbolIndex, no_reduction_type_and_operator, no_reduction_index);
	}

	KORDO_EXPORT void kordo_register_weak_commutative_depinfo(void *handler, void *start, size_t length, int symbolIndex)
	{
		register_access<COMMUTATIVE_ACCESS_TYPE, true>(handler, start, length, symbolIndex, no_reduction_type_and_operator, no_reduction_index);
	}
}
