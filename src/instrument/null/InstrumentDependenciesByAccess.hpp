#ifndef KORDO_INSTRUMENT_NULL_DEPENDENCIES_BY_ACCESS_HPP
#define KORDO_INSTRUMENT_NULL_DEPENDENCIES_BY_ACCESS_HPP

#include <cstddef>

#include <InstrumentInstrumentationContext.hpp>
#include <InstrumentTaskId.hpp>

#include "instrument/api/InstrumentRuntimeTypes.hpp"

// Accesses as a task declares them.

namespace Instrument {
	//! One declared (or local) access of taskId over length bytes at start.
	inline void registerTaskAccess(
		task_id_t /* taskId */,
		DataAccessType /* accessType */,
		bool /* weak */,
		void * /* start */,
		size_t /* length */,
		InstrumentationContext const & /* context */
	) {
	}
}

#endif // KORDO_INSTRUMENT_NULL_DEPENDENCIES_BY_ACCESS_HPP
