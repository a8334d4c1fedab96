#ifndef KORDO_SYMBOL_REPRESENTATION_HPP
#define KORDO_SYMBOL_REPRESENTATION_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dependencies/DataAccessType.hpp"
#include "dependencies/linear-regions/DataAccessRegion.hpp"

class DeviceAllocation;

//! What device execution knows of one symbol (argument) of a task: the
//! smallest host region covering its accesses, the accesses by kind and the
//! symbol's translation on a device.  Written by the thread that owns the
//! task at that stage.
class SymbolRepresentation {
	DataAccessRegion _hostRegion;
	std::shared_ptr<DeviceAllocation> _allocation;
	std::vector<DataAccessRegion> _inputRegions;
	std::vector<DataAccessRegion> _outputRegions;
	std::vector<DataAccessRegion> _inoutRegions;

public:
	SymbolRepresentation() = default;

	//! Widens the host region to cover region and files region by type.
	void addDataAccess(const DataAccessRegion &region, DataAccessType type)
	{
		auto oldStart = _hostRegion.getStartAddressValue();
		auto newStart = region.getStartAddressValue();
		// An empty symbol has a null start, which must not win the minimum.
		auto start = std::min(oldStart, newStart);
		if (start == 0)
			start = newStart;
		auto end = std::max(_hostRegion.getEndAddressValue(), region.getEndAddressValue());
		_hostRegion = DataAccessRegion((void *) (uintptr_t) start, (size_t) (end - start));

		if (type == READ_ACCESS_TYPE)
			_inputRegions.push_back(region);
		else if (type == READWRITE_ACCESS_TYPE)
			_inoutRegions.push_back(region);
		else
			_outputRegions.push_back(region);
	}

	inline const DataAccessRegion &getHostRegion() const
	{
		return _hostRegion;
	}

	inline void *getEndAddress() const
	{
		return _hostRegion.getEndAddress();
	}

	inline const std::vector<DataAccessRegion> &getInputRegions() const
	{
		return _inputRegions;
	}

	inline const std::vector<DataAccessRegion> &getOutputRegions() const
	{
		return _outputRegions;
	}

	inline const std::vector<DataAccessRegion> &getInputOutputRegions() const
	{
		return _inoutRegions;
	}

	inline const std::shared_ptr<DeviceAllocation> &getSymbolTranslation() const
	{
		return _allocation;
	}

	inline void setSymbolTranslation(const std::shared_ptr<DeviceAllocation> &allocation)
	{
		_allocation = allocation;
	}
};

//! Where one symbol lies and how the distributed interface moves it.
struct DistributedSymbol {
	void *startAddress = nullptr;
	size_t size = 0;
	bool isBroadcast = false;
	bool isScatter = false;
	bool isGather = false;
	bool isReceive = false;
	int receiveDevice = 0;
};

#endif // KORDO_SYMBOL_REPRESENTATION_HPP
