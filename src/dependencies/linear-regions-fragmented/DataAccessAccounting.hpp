#ifndef KORDO_DATA_ACCESS_ACCOUNTING_HPP
#define KORDO_DATA_ACCESS_ACCOUNTING_HPP

#include <atomic>

// Live access objects and bottom-map entries, counted only in builds with
// internal checks, so that tests can see every object go away.
namespace DataAccessAccounting {
#ifdef NDEBUG
	constexpr bool enabled = false;
#else
	constexpr bool enabled = true;
#endif

	//! Relaxed: a statistic, read by tests after every thread joined.
	extern std::atomic<long> _liveObjects;

	inline void created()
	{
		if (enabled)
			_liveObjects.fetch_add(1, std::memory_order_relaxed);
	}

	inline void destroyed()
	{
		if (enabled)
			_liveObjects.fetch_sub(1, std::memory_order_relaxed);
	}

	inline long liveObjects()
	{
		return _liveObjects.load(std::memory_order_relaxed);
	}
}

#endif // KORDO_DATA_ACCESS_ACCOUNTING_HPP
