#include <InstrumentUserMutex.hpp>

#include "InstrumentVerbose.hpp"

namespace Instrument {
	using namespace Verbose;

	template <>
	void acquiredUserMutex<Backend>(UserMutex *userMutex, InstrumentationContext const &context)
	{
		logIf(_verboseUserMutex, context, [&](std::ostream &os) {
			os << " --> UserMutex " << (void *) userMutex;
		});
	}

	template <>
	void blockedOnUserMutex<Backend>(UserMutex *userMutex, InstrumentationContext const &context)
	{
		logIf(_verboseUserMutex, context, [&](std::ostream &os) {
			os << " --- BlockedOnUserMutex " << (void *) userMutex;
		});
	}

	template <>
	void releasedUserMutex<Backend>(UserMutex *userMutex, InstrumentationContext const &context)
	{
		logIf(_verboseUserMutex, context, [&](std::ostream &os) {
			os << " <-- UserMutex " << (void *) userMutex;
		});
	}
}
