#ifndef KORDO_CPU_PLACE_HPP
#define KORDO_CPU_PLACE_HPP

#include "hardware/places/ComputePlace.hpp"

//! A host CPU as a compute place.
class CPUPlace : public ComputePlace {
public:
	CPUPlace(int index) : ComputePlace(index)
	{
	}
};

#endif // KORDO_CPU_PLACE_HPP
