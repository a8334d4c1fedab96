#ifndef KORDO_DIRECTORY_HPP
#define KORDO_DIRECTORY_HPP

#include "hardware/places/MemoryPlace.hpp"

//! The process-wide directory: the memory place of data satisfied from the
//! directory (index -42, alive from static initialisation on).
class Directory {
	static MemoryPlace _directoryMemoryPlace;

public:
	static inline const MemoryPlace *getDirectoryMemoryPlace()
	{
		return &_directoryMemoryPlace;
	}
};

#endif // KORDO_DIRECTORY_HPP
