/*
 * Logs one line per access that a task registers, giving task, type, start address and length in
 * bytes; "weak " appears before the type just for weak accesses.
 */
#include <InstrumentDependenciesByAccess.hpp>

#include "InstrumentVerbose.hpp"
#include "InstrumentVerboseWords.hpp"

namespace Instrument {
	using namespace Verbose;

	template <>
	void registerTaskAccess<Backend>(
		task_id_t taskId, DataAccessType accessType, bool weak, void *start, size_t length,
		InstrumentationContext const &context
	) {
		logIf(_verboseDependenciesByAccess, context, [&](std::ostream &os) {
			os << " <-> RegisterTaskAccess Task:" << (long int) taskId << " ";
			if (weak)
				os << "weak ";
			os << shortTypeWord(accessType) << " start:" << start << " bytes:" << length;
		});
	}
}
