#include <InstrumentTaskWait.hpp>

#include "InstrumentVerbose.hpp"

namespace Instrument {
	using namespace Verbose;

	template <>
	void enterTaskWait<Backend>(
		task_id_t taskId, char const *invocationSource, task_id_t, bool, InstrumentationContext const &context
	) {
		logIf(_verboseTaskWait, context, [&](std::ostream &os) {
			os << " --> TaskWait ";
			if (invocationSource != nullptr)
				os << invocationSource;
			os << " task:" << (long int) taskId;
		});
	}

	template <>
	void exitTaskWait<Backend>(task_id_t taskId, bool, InstrumentationContext const &context)
	{
		logIf(_verboseTaskWait, context, [&](std::ostream &os) {
			os << " <-- TaskWait task:" << (long int) taskId;
		});
	}
}
