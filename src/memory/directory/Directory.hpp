#ifndef KORDO_DIRECTORY_HPP
#define KORDO_DIRECTORY_HPP

#include "HomeNodeMap.hpp"
#include "hardware/places/MemoryPlace.hpp"

//! The process-wide directory: the memory place of data satisfied from the
//! directory (index -42) and the map of the home memory place of regions,
//! both alive from static initialisation to process exit.
class Directory {
	static MemoryPlace _directoryMemoryPlace;
	static HomeNodeMap _homeNodes;

public:
	static inline const MemoryPlace *getDirectoryMemoryPlace()
	{
		return &_directoryMemoryPlace;
	}

	//! The home-node map; its operations lock it themselves.
	static inline HomeNodeMap &getHomeNodeMap()
	{
		return _homeNodes;
	}
};

#endif // KORDO_DIRECTORY_HPP
