#ifndef KORDO_INSTRUMENT_API_DEPENDENCIES_BY_ACCESS_HPP
#define KORDO_INSTRUMENT_API_DEPENDENCIES_BY_ACCESS_HPP

#include <cstddef>

#include <InstrumentInstrumentationContext.hpp>
#include <InstrumentTaskId.hpp>

#include "instrument/api/InstrumentBackendBase.hpp"
#include "instrument/api/InstrumentRuntimeTypes.hpp"

// Accesses as a task declares them.  Hooks and back-ends: see
// InstrumentBackendBase.hpp.

namespace Instrument {
	//! One access of taskId over length bytes at start: once per declared
	//! access (weak when declared weak or when the task is a taskloop
	//! source), and once per local access (type 0, not weak).
	template <typename B = Backend>
	inline void registerTaskAccess(
		task_id_t taskId,
		DataAccessType accessType,
		bool weak,
		void *start,
		size_t length,
		InstrumentationContext const &context
	) {
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, taskId, accessType, weak, start, length, context);
	}

	//! Every hook of this family, for the checks of InstrumentHooks.hpp.
	template <typename B, typename Visitor>
	constexpr void forEachDependenciesByAccessHook(Visitor &visit)
	{
		visit("registerTaskAccess", &registerTaskAccess<B>);
	}
}

#include "instrument/api/InstrumentHooks.hpp"

#endif // KORDO_INSTRUMENT_API_DEPENDENCIES_BY_ACCESS_HPP
