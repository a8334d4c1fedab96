#ifndef KORDO_INSTRUMENT_RECORDING_BACKEND_HPP
#define KORDO_INSTRUMENT_RECORDING_BACKEND_HPP

#include <cstddef>
#include <cstdint>
#include <sstream>

#include "instrument/api/InstrumentBackendBase.hpp"
#include "InstrumentRecording.hpp"

// The recording back-end (see InstrumentRecording.hpp).  Every hook records
// its name and arguments through defaultHook; the hooks written here are the
// ones that must also produce an identifier, so that tests can pair the
// hooks that refer to one object.  Each records the produced identifier last,
// under the hook's name (__func__ of a specialisation has the template's
// arguments in it).

namespace Instrument {
	struct Backend : BackendBase {
		template <typename... TS>
		static void defaultHook(char const *hook, TS const &... arguments)
		{
			Recording::record(hook, arguments...);
		}
	};

	template <>
	inline task_id_t enterCreateTask<Backend>(
		kordo_task_info_t *taskInfo,
		kordo_task_invocation_info_t *taskInvokationInfo,
		size_t flags,
		bool taskRuntimeTransition,
		InstrumentationContext const &context
	) {
		task_id_t taskId(Recording::newId());
		Recording::record("enterCreateTask", taskInfo, taskInvokationInfo, flags, taskRuntimeTransition, context, taskId);
		return taskId;
	}

	template <>
	inline compute_place_id_t createdCPU<Backend>(uint32_t virtualCPUId, size_t NUMANode)
	{
		compute_place_id_t id(virtualCPUId);
		Recording::record("createdCPU", virtualCPUId, NUMANode, id);
		return id;
	}

	template <>
	inline void enterThreadCreation<Backend>(thread_id_t &threadId, compute_place_id_t const &computePlaceId)
	{
		threadId = thread_id_t(Recording::newId());
		Recording::record("enterThreadCreation", threadId, computePlaceId);
	}

	template <>
	inline void precreatedExternalThread<Backend>(external_thread_id_t &threadId)
	{
		threadId = external_thread_id_t(Recording::newId());
		Recording::record("precreatedExternalThread", threadId);
	}

	//! Keeps the identifier of a thread that was precreated.
	template <>
	inline void createdExternalThread<Backend>(external_thread_id_t &threadId, ExternalThreadName const &name)
	{
		if (threadId == external_thread_id_t())
			threadId = external_thread_id_t(Recording::newId());
		std::ostringstream text;
		name.writeTo(text);
		Recording::record("createdExternalThread", threadId, text.str());
	}

	template <>
	inline data_access_id_t createdDataAccess<Backend>(
		data_access_id_t *superAccessId,
		DataAccessType accessType,
		bool weak,
		DataAccessRegion const &region,
		bool readSatisfied,
		bool writeSatisfied,
		bool globallySatisfied,
		access_object_type_t objectType,
		task_id_t originatorTaskId,
		InstrumentationContext const &context
	) {
		data_access_id_t id(Recording::newId());
		Recording::record(
			"createdDataAccess", superAccessId, accessType, weak, region, readSatisfied, writeSatisfied,
			globallySatisfied, objectType, originatorTaskId, context, id);
		return id;
	}

	template <>
	inline data_access_id_t fragmentedDataAccess<Backend>(
		data_access_id_t dataAccessId,
		DataAccessRegion const &newRegion,
		InstrumentationContext const &context
	) {
		data_access_id_t id(Recording::newId());
		Recording::record("fragmentedDataAccess", dataAccessId, newRegion, context, id);
		return id;
	}

	template <>
	inline data_access_id_t createdDataSubaccessFragment<Backend>(
		data_access_id_t dataAccessId,
		InstrumentationContext const &context
	) {
		data_access_id_t id(Recording::newId());
		Recording::record("createdDataSubaccessFragment", dataAccessId, context, id);
		return id;
	}

	//! The steady clock, so that converted FPGA times are plausible.
	template <>
	inline uint64_t getCPUTimeForFPGA<Backend>()
	{
		Recording::record("getCPUTimeForFPGA");
		return Recording::clockNanoseconds();
	}
}

#endif // KORDO_INSTRUMENT_RECORDING_BACKEND_HPP
