#ifndef KORDO_LINEAR_REGION_MAP_IMPLEMENTATION_HPP
#define KORDO_LINEAR_REGION_MAP_IMPLEMENTATION_HPP

#include <cassert>
#include <new>
#include <optional>

#include "LinearRegionMap.hpp"

// Every walk keeps its iterator one entry ahead of the entry it hands out,
// so a callback may erase or split the entry it got; entries inserted behind
// the iterator are not visited.

template <typename ContentType>
typename LinearRegionMap<ContentType>::iterator LinearRegionMap<ContentType>::insert(const ContentType &content)
{
	assert(!exists(content.getAccessRegion(), [](iterator) -> bool { return true; }));

	void *storage = ::operator new(sizeof(node_t));
	node_t *node;
	try {
		node = new (storage) node_t(content);
	} catch (...) {
		::operator delete(storage, sizeof(node_t));
		throw;
	}
	return link(node);
}

template <typename ContentType>
template <typename... TS>
typename LinearRegionMap<ContentType>::iterator LinearRegionMap<ContentType>::emplace(TS &&... args)
{
	void *storage = ::operator new(sizeof(node_t));
	node_t *node;
	try {
		node = new (storage) node_t(std::forward<TS>(args)...);
	} catch (...) {
		::operator delete(storage, sizeof(node_t));
		throw;
	}

	assert(!exists(node->getAccessRegion(), [](iterator) -> bool { return true; }));
	return link(node);
}

template <typename ContentType>
template <typename PredicateType>
bool LinearRegionMap<ContentType>::exists(const DataAccessRegion &region, PredicateType condition)
{
	const DataAccessRegion::address_value_t regionEnd = region.getEndAddressValue();
	iterator it = locateFirstCandidate(region);
	while ((it != end()) && (it->getAccessRegion().getStartAddressValue() < regionEnd)) {
		if (region.intersects(it->getAccessRegion())) {
			if (condition(it))
				return true;
		}
		++it;
	}
	return false;
}

template <typename ContentType>
template <typename ProcessorType>
bool LinearRegionMap<ContentType>::processIntersecting(const DataAccessRegion &region, ProcessorType processor)
{
	const DataAccessRegion::address_value_t regionEnd = region.getEndAddressValue();
	iterator it = locateFirstCandidate(region);
	while ((it != end()) && (it->getAccessRegion().getStartAddressValue() < regionEnd)) {
		iterator position = it;
		++it;

		// Skips an entry that only touches the region, and entries of length zero.
		if (region.intersects(position->getAccessRegion())) {
			if (!processor(position))
				return false;
		}
	}
	return true;
}

template <typename ContentType>
template <typename IntersectionProcessorType, typename MissingProcessorType>
bool LinearRegionMap<ContentType>::processIntersectingAndMissing(
	const DataAccessRegion &region,
	IntersectionProcessorType intersectingProcessor,
	MissingProcessorType missingProcessor)
{
	typedef DataAccessRegion::address_value_t address_value_t;

	if (_map.empty())
		return missingProcessor(region);
	assert(!_map.empty());

	const address_value_t regionStart = region.getStartAddressValue();
	const address_value_t regionEnd = region.getEndAddressValue();

	iterator it = _map.lower_bound(region.getStartAddress());
	iterator initial = it;
	if (it != begin()) {
		if ((it == end()) || (regionStart < it->getAccessRegion().getStartAddressValue())) {
			--it;
		}
	}

	// lastEnd: how far the region has been accounted for, by entries or gaps.
	address_value_t lastEnd = regionStart;

	if (it->getAccessRegion().getEndAddressValue() <= regionStart) {
		// The entry before the region does not reach into it.
		it = initial;
	}

	while ((it != end()) && (it->getAccessRegion().getStartAddressValue() < regionEnd)) {
		iterator position = it;
		++it;

		const address_value_t positionStart = position->getAccessRegion().getStartAddressValue();
		if (lastEnd < positionStart) {
			const DataAccessRegion missingRegion = DataAccessRegion::fromAddressValues(lastEnd, positionStart);
			if (!missingProcessor(missingRegion))
				return false;
		}

		bool carryOn;
		const address_value_t positionEnd = position->getAccessRegion().getEndAddressValue();
		if (positionEnd <= regionEnd) {
			// Read before the call: the processor may split or erase the entry.
			lastEnd = positionEnd;
			carryOn = intersectingProcessor(position);
		} else {
			assert(position->getAccessRegion().getEndAddressValue() > region.getEndAddressValue());
			assert((position->getAccessRegion().getStartAddressValue() >= lastEnd) || (position->getAccessRegion().getStartAddressValue() < region.getStartAddressValue()));
			carryOn = intersectingProcessor(position);
			lastEnd = regionEnd;
		}

		if (!carryOn)
			return false;
	}

	if (lastEnd < regionEnd) {
		const DataAccessRegion missingRegion = DataAccessRegion::fromAddressValues(lastEnd, regionEnd);
		return missingProcessor(missingRegion);
	}

	return true;
}

template <typename ContentType>
typename LinearRegionMap<ContentType>::iterator LinearRegionMap<ContentType>::fragmentByIntersection(
	iterator position,
	const DataAccessRegion &fragmenterRegion,
	bool removeIntersection)
{
	iterator intersectionPosition = end();
	const DataAccessRegion originalRegion = position->getAccessRegion();

	// The contents the outer pieces copy: the entry itself, or a copy taken
	// before the entry is released.
	std::optional<ContentType> removedContents;
	const ContentType *contents = &*position;

	originalRegion.processIntersectingFragments(
		fragmenterRegion,
		// The pieces of the entry outside fragmenterRegion: new entries.
		[&](const DataAccessRegion &region) {
			ContentType newContents(*contents);
			newContents.getAccessRegion() = region;
			insert(newContents);
		},
		// The intersection: kept by the entry, or the entry goes.
		[&](const DataAccessRegion &region) {
			if (!removeIntersection) {
				// Shrinking keeps the entry's order among its neighbours.
				position->getAccessRegion() = region;
				intersectionPosition = position;
			} else {
				removedContents.emplace(*position);
				contents = &*removedContents;
				erase(position);
			}
		},
		// The pieces of fragmenterRegion outside the entry create nothing.
		[](const DataAccessRegion &) {});

	return intersectionPosition;
}

#endif // KORDO_LINEAR_REGION_MAP_IMPLEMENTATION_HPP
