#ifndef KORDO_INTERVAL_MAP_HPP
#define KORDO_INTERVAL_MAP_HPP

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "DirectoryEntry.hpp"
#include "dependencies/linear-regions/DataAccessRegion.hpp"

//! The ordered set of host intervals that the device directory knows, each
//! with its DirectoryEntry.
//!
//! Invariant: intervals are non-empty, disjoint, keyed by their left end,
//! and each entry's range matches its key.  addRange splits the entries
//! that straddle the ends of the range it adds (the pieces carry copies of
//! the old entry's state) and fills the gaps inside it with fresh entries,
//! so that later walks over that range work on whole entries.  Debug builds
//! check the invariant after every operation that changes the map.
//!
//! _map_mtx serialises every operation: the public operations take it; the
//! ...Locked forms are for a caller that holds it already (getMutex), to
//! make several steps one.  The functions given to applyToRange run with the
//! mutex held and must not call back into the map.  The device directory
//! takes its own mutex before this one, never after.
class IntervalMap {
public:
	typedef DirectoryEntry::range_t range_t;
	typedef std::map<uintptr_t, DirectoryEntry *> map_t;
	typedef map_t::iterator iterator;
	typedef std::vector<std::shared_ptr<DeviceAllocation>> allocation_list_t;

private:
	//! The number of accelerator handles of every entry.
	const int _numberOfAccelerators;
	//! Protects _inner_m and every entry in it.
	std::mutex _map_mtx;
	//! Owns its entries.
	map_t _inner_m;

	//! Inserts an entry for itv near hint (a copy of toCopy, or a fresh
	//! one) and yields it; yields the entry already under itv's left end
	//! instead, and the hint for an empty itv.
	iterator ADD(iterator hint, const range_t &itv, const DirectoryEntry *toCopy);

	//! Shrinks the entry to newItv and files it under newItv's left end.
	iterator MODIFY_KEY(iterator position, const range_t &newItv);

	//! The invariant, over the whole map while it is small and over the
	//! neighbourhood of touched otherwise; debug builds only.
	void checkInvariant(const range_t &touched) const;

public:
	explicit IntervalMap(int numberOfAccelerators);

	~IntervalMap();

	IntervalMap(const IntervalMap &) = delete;
	IntervalMap &operator=(const IntervalMap &) = delete;

	static inline range_t rangeOf(const DataAccessRegion &region)
	{
		return range_t((uintptr_t) region.getStartAddress(), (uintptr_t) region.getStartAddress() + region.getSize());
	}

	inline int getNumberOfAccelerators() const
	{
		return _numberOfAccelerators;
	}

	inline std::mutex &getMutex()
	{
		return _map_mtx;
	}

	//! Covers the range with whole entries; an empty range at a stands for
	//! [a, a + 4).
	void addRange(const DataAccessRegion &region)
	{
		addRange(rangeOf(region));
	}

	void addRange(const range_t &range)
	{
		std::lock_guard<std::mutex> guard(_map_mtx);
		addRangeLocked(range);
	}

	void addRangeLocked(const range_t &range);

	//! Calls function(entry) for the entry that starts exactly at the
	//! range's first address and the ones after it while they end within the
	//! range; false at the first false, true otherwise (also when no entry
	//! starts there).  Callers add the range first when every byte counts.
	template <typename F>
	bool applyToRange(const range_t &range, F function)
	{
		std::lock_guard<std::mutex> guard(_map_mtx);
		return applyToRangeLocked(range, function);
	}

	template <typename F>
	bool applyToRange(const DataAccessRegion &region, F function)
	{
		return applyToRange(rangeOf(region), function);
	}

	template <typename F>
	bool applyToRangeLocked(const range_t &range, F function)
	{
		for (iterator it = _inner_m.find(range.first); it != _inner_m.end() && range.second >= it->second->getRight(); ++it) {
			if (!function(*it->second))
				return false;
		}
		return true;
	}

	//! Calls function(entry) for every entry that overlaps range, in
	//! address order; with the mutex held.
	template <typename F>
	void forEachIntersectingLocked(const range_t &range, F function)
	{
		iterator it = _inner_m.upper_bound(range.first);
		if (it != _inner_m.begin())
			--it;
		for (; it != _inner_m.end() && it->second->getLeft() < range.second; ++it) {
			if (it->second->getRight() > range.first)
				function(*it->second);
		}
	}

	//! Over the same entries as applyToRange: a no-flush entry only loses
	//! its flag (it survives this flush once); any other entry whose home is
	//! homeFilter (any home for -1) is deleted.
	void remRangeOnFlush(const DataAccessRegion &region, int homeFilter)
	{
		std::lock_guard<std::mutex> guard(_map_mtx);
		remRangeOnFlushLocked(rangeOf(region), homeFilter);
	}

	void remRangeOnFlushLocked(const range_t &range, int homeFilter);

	//! Drops handle's allocation from every entry, except where it is one of
	//! untouchable, where handle holds the modified or the only valid copy,
	//! or where a copy to handle is on its way.
	void freeAllocationsForHandle(int handle, const allocation_list_t &untouchable)
	{
		std::lock_guard<std::mutex> guard(_map_mtx);
		freeAllocationsForHandleLocked(handle, untouchable);
	}

	void freeAllocationsForHandleLocked(int handle, const allocation_list_t &untouchable);

	//! The entry whose left end is address, or end().
	iterator getIterator(uintptr_t address)
	{
		std::lock_guard<std::mutex> guard(_map_mtx);
		return _inner_m.find(address);
	}

	//! Deletes the entry; yields the one after it.  With the mutex held.
	iterator deleteIt(iterator position);

	//! With the mutex held.
	inline iterator begin()
	{
		return _inner_m.begin();
	}

	inline iterator end()
	{
		return _inner_m.end();
	}

	inline size_t sizeLocked() const
	{
		return _inner_m.size();
	}

	size_t size()
	{
		std::lock_guard<std::mutex> guard(_map_mtx);
		return _inner_m.size();
	}

	bool empty()
	{
		return size() == 0;
	}

	//! Calls function(entry) on every entry in address order, with the
	//! mutex held.
	template <typename F>
	void forAll(F function)
	{
		std::lock_guard<std::mutex> guard(_map_mtx);
		for (auto &item : _inner_m)
			function(*item.second);
	}
};

#endif // KORDO_INTERVAL_MAP_HPP
