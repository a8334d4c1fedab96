#ifndef KORDO_ADDRESS_SPACE_HPP
#define KORDO_ADDRESS_SPACE_HPP

#include <map>
#include <vector>

#include "MemoryPlace.hpp"

//! The address space that the host's NUMA places share.  Does not own the
//! places in its map.
class AddressSpace {
	std::map<int, MemoryPlace *> _memoryPlaces;

public:
	AddressSpace() : _memoryPlaces()
	{
	}

	virtual ~AddressSpace()
	{
	}

	inline size_t getMemoryPlacesCount() const
	{
		return _memoryPlaces.size();
	}

	//! The place stored under index, or null.
	inline MemoryPlace *getMemoryPlace(unsigned index) const
	{
		auto it = _memoryPlaces.find((int) index);
		return (it == _memoryPlaces.end()) ? nullptr : it->second;
	}

	//! Stores the place under its own index, replacing an earlier one.
	inline void addMemoryPlace(MemoryPlace *memoryPlace)
	{
		_memoryPlaces[memoryPlace->getIndex()] = memoryPlace;
	}

	//! Indexes in ascending order.
	inline std::vector<int> getMemoryPlacesIndexes() const
	{
		std::vector<int> indexes;
		for (const auto &entry : _memoryPlaces)
			indexes.push_back(entry.first);
		return indexes;
	}

	//! Places in ascending index order.
	inline std::vector<MemoryPlace *> getMemoryPlaces() const
	{
		std::vector<MemoryPlace *> places;
		for (const auto &entry : _memoryPlaces)
			places.push_back(entry.second);
		return places;
	}
};

#endif // KORDO_ADDRESS_SPACE_HPP
