#ifndef KORDO_NUMA_PLACE_HPP
#define KORDO_NUMA_PLACE_HPP

#include <map>
#include <vector>

#include "ComputePlace.hpp"
#include "MemoryPlace.hpp"

//! A NUMA domain of the host.  Its OS index is -1 for a domain without
//! processing units.  Does not own the compute places it lists.
class NUMAPlace : public MemoryPlace {
	std::map<int, ComputePlace *> _computePlaces;
	size_t _numLocalCores;
	int _osIndex;

public:
	NUMAPlace(int index, int osIndex, AddressSpace *addressSpace = nullptr) :
		MemoryPlace(index, kordo_host_device, addressSpace),
		_computePlaces(),
		_numLocalCores(0),
		_osIndex(osIndex)
	{
	}

	virtual ~NUMAPlace()
	{
	}

	//! Stores the place under its index as it is now; a later renumbering
	//! of the place does not move the entry.
	inline void addComputePlace(ComputePlace *computePlace)
	{
		_computePlaces[computePlace->getIndex()] = computePlace;
	}

	inline size_t getComputePlaceCount() const
	{
		return _computePlaces.size();
	}

	//! The place stored under index, or null.
	inline ComputePlace *getComputePlace(int index) const
	{
		auto it = _computePlaces.find(index);
		return (it == _computePlaces.end()) ? nullptr : it->second;
	}

	inline std::vector<int> getComputePlaceIndexes() const
	{
		std::vector<int> indexes;
		for (const auto &entry : _computePlaces)
			indexes.push_back(entry.first);
		return indexes;
	}

	inline std::vector<ComputePlace *> getComputePlaces() const
	{
		std::vector<ComputePlace *> places;
		for (const auto &entry : _computePlaces)
			places.push_back(entry.second);
		return places;
	}

	inline size_t getNumLocalCores() const
	{
		return _numLocalCores;
	}

	inline void increaseNumLocalCores()
	{
		_numLocalCores++;
	}

	inline int getOsIndex() const
	{
		return _osIndex;
	}
};

#endif // KORDO_NUMA_PLACE_HPP
