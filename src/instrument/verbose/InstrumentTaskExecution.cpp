#include <InstrumentTaskExecution.hpp>

#include "InstrumentVerbose.hpp"

namespace Instrument {
	using namespace Verbose;

	template <>
	void startTask<Backend>(task_id_t taskId, InstrumentationContext const &context)
	{
		logIf(_verboseTaskExecution, context, [&](std::ostream &os) {
			os << " --> Task " << (long int) taskId;
		});
	}

	template <>
	void endTask<Backend>(task_id_t taskId, InstrumentationContext const &context)
	{
		logIf(_verboseTaskExecution, context, [&](std::ostream &os) {
			os << " <-- Task " << (long int) taskId;
		});
	}

	template <>
	void destroyTask<Backend>(task_id_t taskId, InstrumentationContext const &context)
	{
		logIf(_verboseTaskExecution, context, [&](std::ostream &os) {
			os << " <-> DestroyTask " << (long int) taskId;
		});
	}
}
