#ifndef KORDO_COMPUTE_PLACE_HPP
#define KORDO_COMPUTE_PLACE_HPP

#include "hardware/places/CPUDependencyData.hpp"

//! Something that executes tasks.  Only the index and the scratch record of
//! the dependency system are here yet; the hardware-topology code owns the
//! full class.
class ComputePlace {
	//! The runtime's index of the place (for a CPU, its virtual id).
	int _index;

	//! Scratch record of the dependency system for calls made on this place.
	CPUDependencyData _dependencyData;

public:
	ComputePlace(int index) : _index(index), _dependencyData()
	{
	}

	ComputePlace(const ComputePlace &) = delete;
	ComputePlace &operator=(const ComputePlace &) = delete;

	virtual ~ComputePlace()
	{
	}

	inline int getIndex() const
	{
		return _index;
	}

	inline void setIndex(int index)
	{
		_index = index;
	}

	inline CPUDependencyData &getDependencyData()
	{
		return _dependencyData;
	}
};

#endif // KORDO_COMPUTE_PLACE_HPP
