/*
 * A third-level cache: the common cache data with the level fixed, plus an inclusive flag that is
 * set only at construction.
 */
#ifndef KORDO_L3_CACHE_HPP
#define KORDO_L3_CACHE_HPP

#include "HardwareCache.hpp"

class L3Cache : public HardwareCache {
	bool _inclusive;

public:
	L3Cache(int id, size_t cacheSize, size_t cacheLineSize, bool inclusive) :
		HardwareCache(id, cacheSize, cacheLineSize, L3_LEVEL),
		_inclusive(inclusive)
	{
	}

	virtual ~L3Cache()
	{
	}

	inline bool isInclusive() const
	{
		return _inclusive;
	}
};

#endif // KORDO_L3_CACHE_HPP
