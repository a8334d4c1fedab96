#ifndef KORDO_INSTRUMENT_API_USER_MUTEX_HPP
#define KORDO_INSTRUMENT_API_USER_MUTEX_HPP

#include <InstrumentInstrumentationContext.hpp>

#include "instrument/api/InstrumentBackendBase.hpp"
#include "instrument/api/InstrumentRuntimeTypes.hpp"

// User mutexes: lock and unlock brackets and what happens to the mutex.
// Hooks and back-ends: see InstrumentBackendBase.hpp.

namespace Instrument {
	//! Bracket kordo_user_lock.
	template <typename B = Backend>
	inline void enterUserMutexLock(InstrumentationContext const &context)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, context);
	}

	template <typename B = Backend>
	inline void exitUserMutexLock(InstrumentationContext const &context)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, context);
	}

	//! Bracket kordo_user_unlock.
	template <typename B = Backend>
	inline void enterUserMutexUnlock(InstrumentationContext const &context)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, context);
	}

	template <typename B = Backend>
	inline void exitUserMutexUnlock(InstrumentationContext const &context)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, context);
	}

	//! The caller holds the mutex: at once, or once it was handed over.
	template <typename B = Backend>
	inline void acquiredUserMutex(UserMutex *userMutex, InstrumentationContext const &context)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, userMutex, context);
	}

	//! The mutex was taken and the task was queued on it, after
	//! taskIsBlocked and before the task blocks.
	template <typename B = Backend>
	inline void blockedOnUserMutex(UserMutex *userMutex, InstrumentationContext const &context)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, userMutex, context);
	}

	//! The holder releases the mutex, before handing it on or freeing it.
	template <typename B = Backend>
	inline void releasedUserMutex(UserMutex *userMutex, InstrumentationContext const &context)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, userMutex, context);
	}

	//! Every hook of this family, for the checks of InstrumentHooks.hpp.
	template <typename B, typename Visitor>
	constexpr void forEachUserMutexHook(Visitor &visit)
	{
		visit("enterUserMutexLock", &enterUserMutexLock<B>);
		visit("exitUserMutexLock", &exitUserMutexLock<B>);
		visit("enterUserMutexUnlock", &enterUserMutexUnlock<B>);
		visit("exitUserMutexUnlock", &exitUserMutexUnlock<B>);
		visit("acquiredUserMutex", &acquiredUserMutex<B>);
		visit("blockedOnUserMutex", &blockedOnUserMutex<B>);
		visit("releasedUserMutex", &releasedUserMutex<B>);
	}
}

#include "instrument/api/InstrumentHooks.hpp"

#endif // KORDO_INSTRUMENT_API_USER_MUTEX_HPP
