#ifndef KORDO_SYMBOL_REPRESENTATION_HPP
#define KORDO_SYMBOL_REPRESENTATION_HPP

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dependencies/DataAccessType.hpp"
#include "dependencies/linear-regions/DataAccessRegion.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"

class DeviceAllocation;

//! What device execution knows of one symbol (argument) of a task: the
//! smallest host region covering its accesses, the accesses by kind and the
//! symbol's translation on a device.  Written by the thread that owns the
//! task at that stage.
//!
//! The accesses are kept in declaration order in one list whose first entry
//! lives inside the object, so the usual symbol, declared once, costs no
//! allocation: the task's symbols live in its task block, and declaring an
//! access must not allocate.  The lists by kind are read only by device
//! execution and are built when asked for.
class SymbolRepresentation {
public:
	//! One declared access of the symbol.
	struct Access {
		DataAccessRegion _region;
		DataAccessType _type;
	};

private:
	DataAccessRegion _hostRegion;
	std::shared_ptr<DeviceAllocation> _allocation;
	//! The first access, when _declared is not 0, and those after it.
	Access _first;
	std::vector<Access, TemplateAllocator<Access>> _more;
	size_t _declared;

	//! The regions of the accesses that inputs (read), outputs (any type
	//! but read and readwrite) or both (readwrite) collect.
	template <typename Selector>
	inline std::vector<DataAccessRegion> select(Selector selects) const
	{
		std::vector<DataAccessRegion> regions;
		if (_declared > 0 && selects(_first._type))
			regions.push_back(_first._region);
		for (const Access &access : _more) {
			if (selects(access._type))
				regions.push_back(access._region);
		}
		return regions;
	}

public:
	SymbolRepresentation() : _hostRegion(), _allocation(), _first{DataAccessRegion(), NO_ACCESS_TYPE}, _more(), _declared(0)
	{
	}

	SymbolRepresentation(const SymbolRepresentation &) = delete;
	SymbolRepresentation &operator=(const SymbolRepresentation &) = delete;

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

		if (_declared == 0)
			_first = Access{region, type};
		else
			_more.push_back(Access{region, type});
		_declared++;
	}

	inline const DataAccessRegion &getHostRegion() const
	{
		return _hostRegion;
	}

	inline void *getEndAddress() const
	{
		return _hostRegion.getEndAddress();
	}

	//! The read accesses' regions, in declaration order.
	inline std::vector<DataAccessRegion> getInputRegions() const
	{
		return select([](DataAccessType type) { return type == READ_ACCESS_TYPE; });
	}

	//! The regions of the accesses of every type but read and readwrite.
	inline std::vector<DataAccessRegion> getOutputRegions() const
	{
		return select([](DataAccessType type) { return (type != READ_ACCESS_TYPE) && (type != READWRITE_ACCESS_TYPE); });
	}

	//! The readwrite accesses' regions.
	inline std::vector<DataAccessRegion> getInputOutputRegions() const
	{
		return select([](DataAccessType type) { return type == READWRITE_ACCESS_TYPE; });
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

//! The symbols of one task: count elements at data, which the task owns.
template <typename T>
class TaskSymbols {
	T *_data;
	size_t _size;

public:
	TaskSymbols(T *data, size_t size) : _data(data), _size(size)
	{
	}

	inline size_t size() const
	{
		return _size;
	}

	inline bool empty() const
	{
		return _size == 0;
	}

	inline T &operator[](size_t index) const
	{
		assert(index < _size);
		return _data[index];
	}

	inline T *begin() const
	{
		return _data;
	}

	inline T *end() const
	{
		return _data + _size;
	}

	inline T *data() const
	{
		return _data;
	}
};

#endif // KORDO_SYMBOL_REPRESENTATION_HPP
