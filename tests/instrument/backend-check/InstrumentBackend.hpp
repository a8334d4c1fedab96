#ifndef KORDO_TESTS_INSTRUMENT_BACKEND_CHECK_BACKEND_HPP
#define KORDO_TESTS_INSTRUMENT_BACKEND_CHECK_BACKEND_HPP

// A back-end for the compile checks of tests.cmake (instrument-backend-check-*),
// over the null back-end's identifier types.  The correct case writes hooks
// the ways a back-end may; each other case writes one hook that does not
// match the hook list, which must not compile.

#include <cstddef>
#include <cstdint>
#include <ostream>

#include "instrument/api/InstrumentBackendBase.hpp"

namespace Instrument {
	struct Backend : BackendBase {
	};

#if defined(KORDO_CHECK_CORRECT)
	// Inline in the header.
	template <>
	inline void startTask<Backend>(task_id_t, InstrumentationContext const &)
	{
	}

	// One form of an overloaded hook; the other keeps its default.
	template <>
	inline void threadWillSuspend<Backend>(thread_id_t, compute_place_id_t, bool)
	{
	}

	// A hook with a result.
	template <>
	inline compute_place_id_t createdCPU<Backend>(uint32_t virtualCPUId, size_t)
	{
		return compute_place_id_t(virtualCPUId);
	}

	// The form of createdExternalThread a back-end writes.
	template <>
	inline void createdExternalThread<Backend>(external_thread_id_t &, ExternalThreadName const &name)
	{
		std::ostream *none = nullptr;
		if (none != nullptr)
			name.writeTo(*none);
	}

	// Declared here, defined in the source file.
	template <>
	void shutdown<Backend>();
#elif defined(KORDO_CHECK_CONVERTIBLE_PARAMETER)
	template <>
	inline void enterSubmitTask<Backend>(int)
	{
	}
#elif defined(KORDO_CHECK_MISSING_PARAMETER)
	template <>
	inline void threadWillSuspend<Backend>(thread_id_t, compute_place_id_t)
	{
	}
#elif defined(KORDO_CHECK_EXTRA_PARAMETER)
	template <>
	inline void startTask<Backend>(task_id_t, InstrumentationContext const &, bool)
	{
	}
#elif defined(KORDO_CHECK_VALUE_FOR_REFERENCE)
	template <>
	inline void upgradedDataAccess<Backend>(
		data_access_id_t, DataAccessType, bool, DataAccessType, bool, bool, InstrumentationContext const &)
	{
	}
#elif defined(KORDO_CHECK_OTHER_RESULT)
	template <>
	inline void createdCPU<Backend>(uint32_t, size_t)
	{
	}
#elif defined(KORDO_CHECK_MISSPELT_NAME)
	template <>
	inline void startTsk<Backend>(task_id_t, InstrumentationContext const &)
	{
	}
#endif
}

#endif // KORDO_TESTS_INSTRUMENT_BACKEND_CHECK_BACKEND_HPP
