/*
 * Extends a compute place of the host device type with pointers to its L2 and L3 caches, which it
 * does not own: the destructor frees neither.
 */
#ifndef KORDO_CPU_PLACE_HPP
#define KORDO_CPU_PLACE_HPP

#include "ComputePlace.hpp"

class L2Cache;
class L3Cache;

//! A host CPU as a compute place, with the caches it uses.
class CPUPlace : public ComputePlace {
protected:
	L2Cache *_l2Cache;
	L3Cache *_l3Cache;

public:
	CPUPlace(int index, bool owned = true) :
		ComputePlace(index, kordo_host_device, owned),
		_l2Cache(nullptr),
		_l3Cache(nullptr)
	{
	}

	CPUPlace(int index, L2Cache *l2Cache, L3Cache *l3Cache, bool owned = true) :
		ComputePlace(index, kordo_host_device, owned),
		_l2Cache(l2Cache),
		_l3Cache(l3Cache)
	{
	}

	virtual ~CPUPlace()
	{
	}

	inline bool hasL3Cache() const
	{
		return _l3Cache != nullptr;
	}

	inline L2Cache *getL2Cache() const
	{
		return _l2Cache;
	}

	// Changes this side of the link only; the cache is not told of the place, whereas CPU's
	// constructor also calls addCPU.
	inline void setL2Cache(L2Cache *l2Cache)
	{
		_l2Cache = l2Cache;
	}

	inline L3Cache *getL3Cache() const
	{
		return _l3Cache;
	}

	inline void setL3Cache(L3Cache *l3Cache)
	{
		_l3Cache = l3Cache;
	}
};

#endif // KORDO_CPU_PLACE_HPP
