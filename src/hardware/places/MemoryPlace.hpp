#ifndef KORDO_MEMORY_PLACE_HPP
#define KORDO_MEMORY_PLACE_HPP

#include "kordo/devices.h"

class AddressSpace;

//! Somewhere data can live: a host NUMA domain, an accelerator's memory or
//! the directory.  Read-only once built.
class MemoryPlace {
protected:
	AddressSpace *_addressSpace;
	int _index;
	kordo_device_t _type;

public:
	MemoryPlace(int index, kordo_device_t type, AddressSpace *addressSpace = nullptr) :
		_addressSpace(addressSpace),
		_index(index),
		_type(type)
	{
	}

	virtual ~MemoryPlace()
	{
	}

	inline int getIndex() const
	{
		return _index;
	}

	inline kordo_device_t getType() const
	{
		return _type;
	}

	inline AddressSpace *getAddressSpace() const
	{
		return _addressSpace;
	}
};

#endif // KORDO_MEMORY_PLACE_HPP
