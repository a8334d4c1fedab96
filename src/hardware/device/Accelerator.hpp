#ifndef KORDO_ACCELERATOR_HPP
#define KORDO_ACCELERATOR_HPP

#include "hardware/places/ComputePlace.hpp"
#include "hardware/places/MemoryPlace.hpp"

// Stand-in until the accelerators land: an accelerator owns its memory
// place and its compute place (both indexed by its handle, of its device
// type, the memory place linked into the compute place).
class Accelerator {
protected:
	int _handle;
	kordo_device_t _type;
	MemoryPlace *_memoryPlace;
	ComputePlace *_computePlace;

public:
	Accelerator(int handle, kordo_device_t type) :
		_handle(handle),
		_type(type),
		_memoryPlace(new MemoryPlace(handle, type, nullptr)),
		_computePlace(new ComputePlace(handle, type, true))
	{
		_computePlace->addMemoryPlace(_memoryPlace);
	}

	virtual ~Accelerator()
	{
		delete _computePlace;
		delete _memoryPlace;
	}

	inline int getHandle() const
	{
		return _handle;
	}

	inline kordo_device_t getType() const
	{
		return _type;
	}

	inline ComputePlace *getComputePlace() const
	{
		return _computePlace;
	}

	inline MemoryPlace *getMemoryPlace() const
	{
		return _memoryPlace;
	}
};

#endif // KORDO_ACCELERATOR_HPP
