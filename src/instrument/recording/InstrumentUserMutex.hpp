/*
 * Records user mutex events. The enter and exit hooks around lock and unlock carry just the
 * context, while the acquired, blocked and released hooks also carry the mutex pointer. To learn
 * which mutex a lock call concerned, a reader has to look at those inner events.
 */
#ifndef KORDO_INSTRUMENT_RECORDING_USER_MUTEX_HPP
#define KORDO_INSTRUMENT_RECORDING_USER_MUTEX_HPP

#include <InstrumentInstrumentationContext.hpp>

#include "instrument/api/InstrumentRuntimeTypes.hpp"
#include "InstrumentRecording.hpp"

// Recording forms of the hooks: see InstrumentRecording.hpp.

namespace Instrument {
	inline void enterUserMutexLock(InstrumentationContext const &context)
	{
		Recording::record(__func__, context);
	}

	inline void exitUserMutexLock(InstrumentationContext const &context)
	{
		Recording::record(__func__, context);
	}

	inline void enterUserMutexUnlock(InstrumentationContext const &context)
	{
		Recording::record(__func__, context);
	}

	inline void exitUserMutexUnlock(InstrumentationContext const &context)
	{
		Recording::record(__func__, context);
	}

	// The pointer serves as the mutex's identity and is not followed here.
	inline void acquiredUserMutex(UserMutex *userMutex, InstrumentationContext const &context)
	{
		Recording::record(__func__, userMutex, context);
	}

	// Same arguments as acquiredUserMutex, so the event name is all that separates waiting from
	// ownership.
	inline void blockedOnUserMutex(UserMutex *userMutex, InstrumentationContext const &context)
	{
		Recording::record(__func__, userMutex, context);
	}

	inline void releasedUserMutex(UserMutex *userMutex, InstrumentationContext const &context)
	{
		Recording::record(__func__, userMutex, context);
	}
}

#endif // KORDO_INSTRUMENT_RECORDING_USER_MUTEX_HPP
