#ifndef KORDO_INSTRUMENT_NULL_USER_MUTEX_HPP
#define KORDO_INSTRUMENT_NULL_USER_MUTEX_HPP

#include <InstrumentInstrumentationContext.hpp>

#include "instrument/api/InstrumentRuntimeTypes.hpp"

// User mutexes: lock and unlock brackets and what happens to the mutex.

namespace Instrument {
	inline void enterUserMutexLock(InstrumentationContext const & /* context */)
	{
	}

	inline void exitUserMutexLock(InstrumentationContext const & /* context */)
	{
	}

	inline void enterUserMutexUnlock(InstrumentationContext const & /* context */)
	{
	}

	inline void exitUserMutexUnlock(InstrumentationContext const & /* context */)
	{
	}

	//! The caller holds the mutex.
	inline void acquiredUserMutex(UserMutex * /* userMutex */, InstrumentationContext const & /* context */)
	{
	}

	//! The mutex was taken and the task was queued on it.
	inline void blockedOnUserMutex(UserMutex * /* userMutex */, InstrumentationContext const & /* context */)
	{
	}

	//! The holder releases the mutex, before handing it on or freeing it.
	inline void releasedUserMutex(UserMutex * /* userMutex */, InstrumentationContext const & /* context */)
	{
	}
}

#endif // KORDO_INSTRUMENT_NULL_USER_MUTEX_HPP
