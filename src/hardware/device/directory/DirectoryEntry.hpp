#ifndef KORDO_DIRECTORY_ENTRY_HPP
#define KORDO_DIRECTORY_ENTRY_HPP

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "dependencies/linear-regions/DataAccessRegion.hpp"
#include "hardware/device/DeviceAllocation.hpp"

//! Where the data of one host interval lives: per accelerator handle the
//! state of its copy and the device allocation that holds it, the handle
//! with the only up-to-date copy after a write, the interval's home and
//! whether the next taskwait leaves it alone.  Handle 0 is the host.
//!
//! No lock of its own: entries are read and changed only with their
//! interval map's mutex held.
class DirectoryEntry {
public:
	enum STATUS {
		VALID = 0,
		INVALID = 1,
		//! A copy to that location is queued and has not finished.
		PENDING_TO_VALID = 2
	};

	static constexpr int NOT_MODIFIED = -1;

	typedef std::pair<uintptr_t, uintptr_t> range_t;

	//! Set once a queued copy has landed in its allocation; shared by the
	//! pieces of a split entry, whose data arrives with the whole copy.
	typedef std::shared_ptr<std::atomic<bool>> arrival_t;

private:
	std::vector<STATUS> _valid_locations;
	std::vector<std::shared_ptr<DeviceAllocation>> _perDeviceAllocation;
	//! Per handle, the arrival of the copy that makes it PENDING_TO_VALID;
	//! sized on first use.
	std::vector<arrival_t> _arrivals;
	int _modified_location;
	int _home;
	bool _no_flush;
	//! [left, right).
	range_t _range;

public:
	//! Valid on the host only, no allocation, homed on the host.
	explicit DirectoryEntry(int numberOfAccelerators) :
		_valid_locations((size_t) numberOfAccelerators, INVALID),
		_perDeviceAllocation((size_t) numberOfAccelerators),
		_modified_location(NOT_MODIFIED),
		_home(0),
		_no_flush(false),
		_range(0, 0)
	{
		assert(numberOfAccelerators > 0);
		_valid_locations[0] = VALID;
	}

	DirectoryEntry(const DirectoryEntry &) = default;

	//! A new entry with every field copied.
	inline DirectoryEntry *clone() const
	{
		return new DirectoryEntry(*this);
	}

	inline int getNumberOfLocations() const
	{
		return (int) _valid_locations.size();
	}

	inline STATUS getStatus(int handle) const
	{
		assert(handle >= 0 && handle < getNumberOfLocations());
		return _valid_locations[handle];
	}

	inline void setStatus(int handle, STATUS status)
	{
		assert(handle >= 0 && handle < getNumberOfLocations());
		_valid_locations[handle] = status;
	}

	inline bool isValid(int handle) const
	{
		return getStatus(handle) == VALID;
	}

	inline bool isPending(int handle) const
	{
		return getStatus(handle) == PENDING_TO_VALID;
	}

	inline bool isInvalid(int handle) const
	{
		return getStatus(handle) == INVALID;
	}

	inline void setValid(int handle)
	{
		setStatus(handle, VALID);
	}

	inline void setPending(int handle)
	{
		setStatus(handle, PENDING_TO_VALID);
	}

	inline void setInvalid(int handle)
	{
		setStatus(handle, INVALID);
	}

	inline bool isModified(int handle) const
	{
		return handle == _modified_location;
	}

	inline void setModified(int handle)
	{
		_modified_location = handle;
	}

	inline int getModifiedLocation() const
	{
		return _modified_location;
	}

	inline void setHome(int handle)
	{
		assert(handle >= 0 && handle < getNumberOfLocations());
		_home = handle;
	}

	inline int getHome() const
	{
		return _home;
	}

	inline void setNoFlushState(bool noFlush)
	{
		_no_flush = noFlush;
	}

	inline bool getNoFlush() const
	{
		return _no_flush;
	}

	inline std::shared_ptr<DeviceAllocation> getDeviceAllocation(int handle) const
	{
		assert(handle >= 0 && handle < getNumberOfLocations());
		return _perDeviceAllocation[handle];
	}

	//! Without the copy of getDeviceAllocation, for comparisons.
	inline const DeviceAllocation *peekDeviceAllocation(int handle) const
	{
		assert(handle >= 0 && handle < getNumberOfLocations());
		return _perDeviceAllocation[handle].get();
	}

	//! How many hold handle's allocation (0 without one).
	inline long getAllocationHolders(int handle) const
	{
		assert(handle >= 0 && handle < getNumberOfLocations());
		return _perDeviceAllocation[handle].use_count();
	}

	inline void setDeviceAllocation(int handle, const std::shared_ptr<DeviceAllocation> &allocation)
	{
		assert(handle >= 0 && handle < getNumberOfLocations());
		_perDeviceAllocation[handle] = allocation;
	}

	//! Drops the allocation; the location is no longer valid.
	inline void clearDeviceAllocation(int handle)
	{
		assert(handle >= 0 && handle < getNumberOfLocations());
		_perDeviceAllocation[handle].reset();
		_valid_locations[handle] = INVALID;
		setArrival(handle, nullptr);
	}

	//! The arrival of the copy on its way to handle's allocation, or null.
	inline arrival_t getArrival(int handle) const
	{
		assert(handle >= 0 && handle < getNumberOfLocations());
		return _arrivals.empty() ? nullptr : _arrivals[handle];
	}

	inline void setArrival(int handle, const arrival_t &arrival)
	{
		assert(handle >= 0 && handle < getNumberOfLocations());
		if (_arrivals.empty()) {
			if (arrival == nullptr)
				return;
			_arrivals.resize(_valid_locations.size());
		}
		_arrivals[handle] = arrival;
	}

	inline void clearValid()
	{
		std::fill(_valid_locations.begin(), _valid_locations.end(), INVALID);
	}

	//! Drops every allocation but keep's, then no location is valid.
	inline void clearAllocations(int keep)
	{
		for (int handle = 0; handle < getNumberOfLocations(); handle++) {
			if (handle != keep)
				_perDeviceAllocation[handle].reset();
		}
		_arrivals.clear();
		clearValid();
	}

	//! The lowest valid handle other than ignore; 0 when none, so that
	//! "host" and "none" give the same answer.
	inline int getFirstValidLocation(int ignore) const
	{
		for (int handle = 0; handle < getNumberOfLocations(); handle++) {
			if (handle != ignore && _valid_locations[handle] == VALID)
				return handle;
		}
		return 0;
	}

	//! Whether handle holds the only valid copy.
	inline bool isOnlyValidLocation(int handle) const
	{
		if (!isValid(handle))
			return false;
		for (int other = 0; other < getNumberOfLocations(); other++) {
			if (other != handle && _valid_locations[other] == VALID)
				return false;
		}
		return true;
	}

	//! address itself on the host, its translation in handle's allocation
	//! elsewhere (which must exist).
	inline uintptr_t getTranslation(int handle, uintptr_t address) const
	{
		if (handle == 0)
			return address;
		assert(_perDeviceAllocation[handle] != nullptr && "_perDeviceAllocation[handler] != nullptr");
		return _perDeviceAllocation[handle]->getTranslation(address);
	}

	inline uintptr_t getLeft() const
	{
		return _range.first;
	}

	inline uintptr_t getRight() const
	{
		return _range.second;
	}

	inline const range_t &getRange() const
	{
		return _range;
	}

	inline size_t getSize() const
	{
		return (size_t) (_range.second - _range.first);
	}

	inline DataAccessRegion getDataAccessRegion() const
	{
		return DataAccessRegion((void *) _range.first, getSize());
	}

	inline range_t getIntersection(const range_t &other) const
	{
		return range_t(std::max(_range.first, other.first), std::min(_range.second, other.second));
	}

	inline void updateRange(const range_t &range)
	{
		_range = range;
	}
};

#endif // KORDO_DIRECTORY_ENTRY_HPP
