/*
 * Cuts and merges host address ranges into an ordered map of owned entries, so that later walks
 * can treat a range as a run of whole entries. addRangeLocked does the cutting through two
 * helpers, ADD for new pieces and MODIFY_KEY for shrinking old ones. The flush and free operations
 * then work on the entries as they stand and never split one. None of these functions takes the
 * mutex, so the Locked forms rely on the caller for it.
 */
#include <algorithm>
#include <cassert>
#include <iterator>

#include "IntervalMap.hpp"
#include "lowlevel/FatalErrorHandler.hpp"

IntervalMap::IntervalMap(int numberOfAccelerators) :
	_numberOfAccelerators(numberOfAccelerators),
	_map_mtx(),
	_inner_m()
{
	assert(numberOfAccelerators > 0);
}

IntervalMap::~IntervalMap()
{
	for (auto &item : _inner_m)
		delete item.second;
}

IntervalMap::iterator IntervalMap::ADD(iterator hint, const range_t &itv, const DirectoryEntry *toCopy)
{
	// Yielding the hint lets a caller pass a remainder that may be empty without testing it first.
	if (itv.first == itv.second)
		return hint;
	assert(itv.first < itv.second && "itv.first < itv.second");

	// addRangeLocked relies on this lookup: after a split in the middle it asks again for the
	// piece already inserted and gets that piece back, not a second entry.
	iterator existing = _inner_m.find(itv.first);
	if (existing != _inner_m.end())
		return existing;

	DirectoryEntry *entry = (toCopy != nullptr) ? toCopy->clone() : new DirectoryEntry(_numberOfAccelerators);
	// The clone still carries its source's range, so the new one must be set before the entry is
	// filed.
	entry->updateRange(itv);
	return _inner_m.emplace_hint(hint, itv.first, entry);
}

IntervalMap::iterator IntervalMap::MODIFY_KEY(iterator position, const range_t &newItv)
{
	DirectoryEntry *toAdd = position->second;
	// The right end must strictly shrink; the caller files the part cut off as a separate entry.
	assert(toAdd->getRight() > newItv.second && "toAdd->getRight() > new_itv.second");
	toAdd->updateRange(newItv);
	if (position->first == newItv.first)
		return position;

	iterator hint = _inner_m.erase(position);
	return _inner_m.emplace_hint(hint, newItv.first, toAdd);
}

void IntervalMap::addRangeLocked(const range_t &requested)
{
	assert(requested.first <= requested.second && "new_range_to_add.first <= new_range_to_add.second");

	uintptr_t left = requested.first;
	uintptr_t right = requested.second;
	if (left == right)
		right = left + 4;
	// The widened bounds are the requested ones from here on: intersecting
	// with an empty [a, a) instead cut entries into empty pieces and lost
	// the rest of the entry that covered a.
	const range_t wanted(left, right);

	if (_inner_m.empty()) {
		ADD(_inner_m.end(), wanted, nullptr);
		checkInvariant(wanted);
		return;
	}

	// The entry that covers left may start before it, so the search steps back one, then skips
	// entries that end before left.
	iterator it = _inner_m.lower_bound(left);
	if (it != _inner_m.begin())
		--it;
	while (it != _inner_m.end() && it->second->getRight() < left)
		++it;

	if (it == _inner_m.end()) {
		ADD(_inner_m.end(), wanted, nullptr);
		checkInvariant(wanted);
		return;
	}

	// left is the first address not settled yet, while wanted stays fixed; a pass advances left,
	// moves to another entry or splits one.
	while (it != _inner_m.end()) {
		DirectoryEntry *entry = it->second;
		const uintptr_t cl = entry->getLeft();
		const uintptr_t cr = entry->getRight();
		const range_t intersection = entry->getIntersection(wanted);
		const uintptr_t il = intersection.first;
		const uintptr_t ir = intersection.second;
		// Touching counts as intersecting.
		const bool intersects = !(il > ir);
		const bool exactMatch = (left == cl) && (right == cr);
		const iterator next = std::next(it);
		const bool rightNeighbour = (next != _inner_m.end()) && (next->second->getLeft() >= right);

		if (left >= right || exactMatch) {
			checkInvariant(wanted);
			return;
		}

		if (!intersects && rightNeighbour) {
			ADD(it, range_t(left, right), nullptr);
			checkInvariant(wanted);
			return;
		}

		if (left == cr) {
			it = next;
			continue;
		}

		// A gap lies before this entry: a fresh entry fills it up to il, and the next pass steps
		// from that filler back to this entry.
		if (left < il) {
			if (!intersects) {
				ADD(it, range_t(left, right), nullptr);
				checkInvariant(wanted);
				return;
			}
			it = ADD(it, range_t(left, il), nullptr);
			left = il;
			continue;
		}

		if (left == cl) {
			// The entry outlasts the range. Adding [100, 180) over [100, 200) leaves [100, 180)
			// and [180, 200), the second a copy of the first's state; cr was read before the
			// shrink.
			if (ir < cr) {
				it = MODIFY_KEY(it, range_t(il, ir));
				it = ADD(std::next(it), range_t(ir, cr), it->second);
			}
			left = ir;
			continue;
		}

		// The range starts inside the entry. Adding [140, 180) to [100, 200) gives [100, 140),
		// [140, 180) and [180, 200). left stays 140, so the next pass, at [180, 200), finds the
		// middle piece through ADD and moves left to 180, which ends the loop.
		if (left > cl) {
			if (intersects) {
				it = MODIFY_KEY(it, range_t(cl, il));
				iterator middle = ADD(std::next(it), range_t(il, ir), it->second);
				// The last piece inserted goes on; none is for ir = cr.
				it = (ir < cr) ? ADD(std::next(middle), range_t(ir, cr), middle->second) : middle;
			} else {
				it = next;
			}
			continue;
		}

		FatalErrorHandler::fail("Device Directory Internal Structure failure\n");
	}

	// The entries ran out before the range did, so one fresh entry takes the rest.
	if (left < right)
		ADD(_inner_m.end(), range_t(left, right), nullptr);
	checkInvariant(wanted);
}

void IntervalMap::remRangeOnFlushLocked(const range_t &range, int homeFilter)
{
	iterator it = _inner_m.find(range.first);
	while (it != _inner_m.end() && range.second >= it->second->getRight()) {
		DirectoryEntry *entry = it->second;
		// The flag is tested before the home, so it is used up even when homeFilter would have
		// spared the entry.
		if (entry->getNoFlush()) {
			entry->setNoFlushState(false);
			++it;
		} else if (homeFilter == -1 || homeFilter == entry->getHome()) {
			it = deleteIt(it);
		} else {
			++it;
		}
	}
	checkInvariant(range);
}

void IntervalMap::freeAllocationsForHandleLocked(int handle, const allocation_list_t &untouchable)
{
	assert(handle >= 0 && handle < _numberOfAccelerators);
	for (auto &item : _inner_m) {
		DirectoryEntry *entry = item.second;
		const DeviceAllocation *allocation = entry->peekDeviceAllocation(handle);
		if (allocation == nullptr)
			continue;
		const bool isUntouchable = std::any_of(untouchable.begin(), untouchable.end(),
			[allocation](const std::shared_ptr<DeviceAllocation> &kept) { return kept.get() == allocation; });
		// A copy on its way into the allocation still lands there, and its
		// marking predicate would make the handle valid over no allocation.
		if (isUntouchable || entry->isModified(handle) || entry->isOnlyValidLocation(handle) || entry->isPending(handle))
			continue;
		// This also marks the handle invalid; the memory itself lasts as long as another entry or
		// holder shares the allocation.
		entry->clearDeviceAllocation(handle);
	}
}

IntervalMap::iterator IntervalMap::deleteIt(iterator position)
{
	assert(position != _inner_m.end());
	delete position->second;
	return _inner_m.erase(position);
}

void IntervalMap::checkInvariant([[maybe_unused]] const range_t &touched) const
{
#ifndef NDEBUG
	// Only the touched part changes; below this size the whole map is
	// checked as well.
	const size_t wholeMapLimit = 1024;
	map_t::const_iterator first = _inner_m.begin();
	map_t::const_iterator last = _inner_m.end();
	// One entry beyond either end of touched is included, so that overlaps with the neighbours are
	// caught too.
	if (_inner_m.size() > wholeMapLimit) {
		first = _inner_m.lower_bound(touched.first);
		if (first != _inner_m.begin())
			--first;
		last = _inner_m.upper_bound(touched.second);
		if (last != _inner_m.end())
			++last;
	}

	const DirectoryEntry *previous = nullptr;
	for (map_t::const_iterator it = first; it != last; ++it) {
		const DirectoryEntry *entry = it->second;
		assert(entry != nullptr);
		assert(it->first == entry->getLeft() && "an entry is keyed by its left end");
		assert(entry->getLeft() < entry->getRight() && "an entry is not empty");
		// Equality is allowed because adjacent entries, such as the pieces of a split, share a
		// boundary.
		assert((previous == nullptr || previous->getRight() <= entry->getLeft()) && "entries are disjoint");
		assert(entry->getNumberOfLocations() == _numberOfAccelerators);
		previous = entry;
	}
#endif
}
