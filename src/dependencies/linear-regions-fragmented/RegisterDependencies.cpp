// The one-dimensional registration functions of the C interface.

#include <cassert>
#include <cstdint>

#include <InstrumentDependenciesByAccess.hpp>
#include <InstrumentThreadInstrumentationContext.hpp>

#include "DataAccessRegistration.hpp"
#include "DataAccessRegistrationInternals.hpp"
#include "kordo/dependencies.h"
#include "lowlevel/FatalErrorHandler.hpp"
#include "tasks/Task.hpp"

#define KORDO_EXPORT __attribute__((visibility("default")))

namespace {
	template <DataAccessType ACCESS_TYPE, bool WEAK>
	void register_access(void *handler, void *start, size_t length, int symbolIndex,
		reduction_type_and_operator_index_t reductionTypeAndOperatorIndex, reduction_index_t reductionIndex)
	{
		assert(handler != nullptr);
		Task *task = static_cast<Task *>(handler);

		bool weak;
		if (!WEAK)
			weak = task->isTaskloopSource();
		else
			weak = !task->isFinal() || task->isTaskloopSource();

		Instrument::registerTaskAccess(task->getInstrumentationTaskId(), ACCESS_TYPE, weak, start, length,
			Instrument::ThreadInstrumentationContext::getCurrent());

		if ((start == nullptr) || (length == 0))
			return;

		// A region past the last address would wrap around and cover memory
		// the program never named.
		FatalErrorHandler::failIf(length - 1 > UINTPTR_MAX - reinterpret_cast<uintptr_t>(start),
			"Task ", DataAccessRegistration::taskLabel(task), " declares ", length, " bytes at ", start,
			", which run past the end of the address space");

		DataAccessRegion region(start, length);
		DataAccessRegistration::registerTaskDataAccess(task, ACCESS_TYPE, weak, region, symbolIndex,
			reductionTypeAndOperatorIndex, reductionIndex);
	}

	template <bool WEAK>
	void register_reduction(int reductionOperation, int reductionIndex, void *handler, int symbolIndex,
		void *baseAddress, int dim1size, int dim1start)
	{
		assert(dim1start == 0);
		(void) dim1start;
		FatalErrorHandler::failIf(dim1size < 0,
			"Task ", DataAccessRegistration::taskLabel(static_cast<Task *>(handler)),
			" declares a reduction of negative size ", dim1size);
		register_access<REDUCTION_ACCESS_TYPE, WEAK>(handler, baseAddress, (size_t) dim1size, symbolIndex,
			reductionOperation, reductionIndex);
	}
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

	KORDO_EXPORT void kordo_register_region_reduction_depinfo1(
		int reduction_operation, int reduction_index, void *handler, int symbol_index,
		const char *, void *base_address, int dim1size, int dim1start, int)
	{
		register_reduction<false>(reduction_operation, reduction_index, handler, symbol_index, base_address, dim1size, dim1start);
	}

	KORDO_EXPORT void kordo_register_region_weak_reduction_depinfo1(
		int reduction_operation, int reduction_index, void *handler, int symbol_index,
		const char *, void *base_address, int dim1size, int dim1start, int)
	{
		register_reduction<true>(reduction_operation, reduction_index, handler, symbol_index, base_address, dim1size, dim1start);
	}
}
