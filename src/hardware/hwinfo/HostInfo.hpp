#ifndef KORDO_HOST_INFO_HPP
#define KORDO_HOST_INFO_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

#include "DeviceInfo.hpp"

class ComputePlace;
class MemoryPlace;
class L2Cache;
class L3Cache;

//! The host's processing units, NUMA domains, caches and memory facts, read
//! from the topology (TopologySource) once at construction and read-only
//! until destruction.  Owns every place and cache it lists.
class HostInfo : public DeviceInfo {
	std::vector<ComputePlace *> _computePlaces;
	std::vector<MemoryPlace *> _memoryPlaces;
	std::vector<L2Cache *> _l2Caches;
	std::vector<L3Cache *> _l3Caches;
	size_t _cacheLineSize;
	size_t _pageSize;
	size_t _physicalMemorySize;
	size_t _validMemoryPlaces;
	size_t _numPhysicalPackages;
	std::vector<uint64_t> _NUMADistances;

public:
	//! Local and remote distance used when the operating system reports no
	//! distance matrix for a host with several NUMA domains.
	static constexpr uint64_t _uniformLocalDistance = 10;
	static constexpr uint64_t _uniformRemoteDistance = 20;

	HostInfo();
	~HostInfo();

	size_t getComputePlaceCount() const override
	{
		return _computePlaces.size();
	}

	ComputePlace *getComputePlace(int index) const override
	{
		return _computePlaces[index];
	}

	size_t getMemoryPlaceCount() const override
	{
		return _memoryPlaces.size();
	}

	MemoryPlace *getMemoryPlace(int index) const override
	{
		return _memoryPlaces[index];
	}

	size_t getNumPhysicalPackages() const override
	{
		return _numPhysicalPackages;
	}

	//! Every host CPU, by logical index.
	inline const std::vector<ComputePlace *> &getComputePlaces() const
	{
		return _computePlaces;
	}

	//! One NUMA place per domain, by logical index.
	inline const std::vector<MemoryPlace *> &getMemoryPlaces() const
	{
		return _memoryPlaces;
	}

	inline size_t getCacheLineSize() const
	{
		return _cacheLineSize;
	}

	inline size_t getPageSize() const
	{
		return _pageSize;
	}

	inline size_t getPhysicalMemorySize() const
	{
		return _physicalMemorySize;
	}

	inline size_t getValidMemoryPlaces() const
	{
		return _validMemoryPlaces;
	}

	inline size_t getNumL2Caches() const
	{
		return _l2Caches.size();
	}

	inline size_t getNumL3Caches() const
	{
		return _l3Caches.size();
	}

	inline L2Cache *getL2Cache(int index) const
	{
		return _l2Caches[index];
	}

	inline L3Cache *getL3Cache(int index) const
	{
		return _l3Caches[index];
	}

	//! n x n distances, row-major, by logical index; one 0 for one domain.
	inline const std::vector<uint64_t> &getNUMADistances() const
	{
		return _NUMADistances;
	}
};

#endif // KORDO_HOST_INFO_HPP
