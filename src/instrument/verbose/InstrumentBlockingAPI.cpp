/*
 * Logs one line when a task enters a block, one when it leaves it and one when a task is
 * unblocked, under a single area flag. Arrows --> and <-- pair up, <-> stands alone, and the
 * unnamed bool is not reported.
 */
#include <InstrumentBlockingAPI.hpp>

#include "InstrumentVerbose.hpp"

namespace Instrument {
	using namespace Verbose;

	template <>
	void enterBlockCurrentTask<Backend>(task_id_t taskId, bool, InstrumentationContext const &context)
	{
		logIf(_verboseBlocking, context, [&](std::ostream &os) {
			os << " --> kordo_block_current_task task:" << (long int) taskId;
		});
	}

	template <>
	void exitBlockCurrentTask<Backend>(task_id_t taskId, bool, InstrumentationContext const &context)
	{
		logIf(_verboseBlocking, context, [&](std::ostream &os) {
			os << " <-- kordo_block_current_task task:" << (long int) taskId;
		});
	}

	template <>
	void enterUnblockTask<Backend>(task_id_t taskId, bool, InstrumentationContext const &context)
	{
		logIf(_verboseBlocking, context, [&](std::ostream &os) {
			os << " <-> kordo_unblock_task task:" << (long int) taskId;
		});
	}
}
