/*
 * Extends the common cache data with a link from a second-level cache to its L3.
 */
#ifndef KORDO_L2_CACHE_HPP
#define KORDO_L2_CACHE_HPP

#include "HardwareCache.hpp"
#include "L3Cache.hpp"

class L2Cache : public HardwareCache {
	//! Null when the CPUs of this cache have no L3.
	L3Cache *_associatedL3Cache;

public:
	L2Cache(int id, L3Cache *associatedL3Cache, size_t cacheSize, size_t cacheLineSize) :
		HardwareCache(id, cacheSize, cacheLineSize, L2_LEVEL),
		_associatedL3Cache(associatedL3Cache)
	{
	}

	virtual ~L2Cache()
	{
	}

	inline L3Cache *getAssociatedL3Cache() const
	{
		return _associatedL3Cache;
	}

	// Changes this link only: the CPU lists of the old and the new L3 stay as they are.
	inline void setAssociatedL3Cache(L3Cache *associatedL3Cache)
	{
		_associatedL3Cache = associatedL3Cache;
	}
};

#endif // KORDO_L2_CACHE_HPP
