#ifndef KORDO_INTRUSIVE_LINEAR_REGION_MAP_IMPLEMENTATION_HPP
#define KORDO_INTRUSIVE_LINEAR_REGION_MAP_IMPLEMENTATION_HPP

#include <cassert>

#include "IntrusiveLinearRegionMap.hpp"

// Every walk keeps its iterator one element ahead of the element it hands
// out, so a callback may unlink, free, shrink or split the element it got;
// elements inserted behind the iterator are not visited.

template <typename ContentType, class Hook>
bool IntrusiveLinearRegionMap<ContentType, Hook>::contains(const DataAccessRegion &region)
{
	const DataAccessRegion::address_value_t regionEnd = region.getEndAddressValue();
	iterator it = locateFirstCandidate(region);
	while ((it != BaseType::end()) && (it->getAccessRegion().getStartAddressValue() < regionEnd)) {
		if (region.intersects(it->getAccessRegion()))
			return true;
		++it;
	}
	return false;
}

template <typename ContentType, class Hook>
template <typename ProcessorType>
bool IntrusiveLinearRegionMap<ContentType, Hook>::processAll(ProcessorType processor)
{
	iterator it = BaseType::begin();
	while (it != BaseType::end()) {
		iterator position = it;
		++it;
		if (!processor(position))
			return false;
	}
	return true;
}

template <typename ContentType, class Hook>
template <typename ProcessorType>
bool IntrusiveLinearRegionMap<ContentType, Hook>::processIntersecting(const DataAccessRegion &region, ProcessorType processor)
{
	const DataAccessRegion::address_value_t regionEnd = region.getEndAddressValue();
	iterator it = locateFirstCandidate(region);
	while ((it != BaseType::end()) && (it->getAccessRegion().getStartAddressValue() < regionEnd)) {
		iterator position = it;
		++it;

		// Skips the stepped-back element when it ends before the region, and
		// elements of length zero.
		if (region.intersects(position->getAccessRegion())) {
			if (!processor(position))
				return false;
		}
	}
	return true;
}

template <typename ContentType, class Hook>
template <typename IntersectingProcessorType, typename MissingProcessorType>
bool IntrusiveLinearRegionMap<ContentType, Hook>::processIntersectingAndMissing(
	const DataAccessRegion &region,
	IntersectingProcessorType intersectingProcessor,
	MissingProcessorType missingProcessor)
{
	typedef DataAccessRegion::address_value_t address_value_t;

	if (BaseType::empty())
		return missingProcessor(region);
	assert(!BaseType::empty());

	const address_value_t regionStart = region.getStartAddressValue();
	const address_value_t regionEnd = region.getEndAddressValue();

	iterator it = BaseType::lower_bound(region.getStartAddress());
	iterator initial = it;
	if (it != BaseType::begin()) {
		if ((it == BaseType::end()) || (regionStart < it->getAccessRegion().getStartAddressValue())) {
			--it;
		}
	}

	// lastEnd: how far the region has been accounted for, by elements or gaps.
	address_value_t lastEnd = regionStart;

	if (it->getAccessRegion().getEndAddressValue() <= regionStart) {
		// The element before the region does not reach into it.
		it = initial;
	}

	while ((it != BaseType::end()) && (it->getAccessRegion().getStartAddressValue() < regionEnd)) {
		iterator position = it;
		++it;

		const address_value_t positionStart = position->getAccessRegion().getStartAddressValue();
		if (lastEnd < positionStart) {
			DataAccessRegion missingRegion = DataAccessRegion::fromAddressValues(lastEnd, positionStart);
			if (!missingProcessor(missingRegion))
				return false;
		}

		bool carryOn;
		const address_value_t positionEnd = position->getAccessRegion().getEndAddressValue();
		if (positionEnd <= regionEnd) {
			// Read before the call: the processor may shrink or free the element.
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
		DataAccessRegion missingRegion = DataAccessRegion::fromAddressValues(lastEnd, regionEnd);
		return missingProcessor(missingRegion);
	}

	return true;
}

template <typename ContentType, class Hook>
template <typename DuplicatorType, typename PostProcessorType>
typename IntrusiveLinearRegionMap<ContentType, Hook>::iterator
IntrusiveLinearRegionMap<ContentType, Hook>::fragmentByIntersection(
	iterator position,
	const DataAccessRegion &fragmenterRegion,
	bool removeIntersection,
	DuplicatorType duplicator,
	PostProcessorType postprocessor)
{
	iterator intersectionPosition = BaseType::end();
	const DataAccessRegion originalRegion = position->getAccessRegion();
	bool alreadyShrinked = false;
	ContentType &contents = *position;

	originalRegion.processIntersectingFragments(
		fragmenterRegion,
		// The pieces of the element outside fragmenterRegion: new elements.
		[&](const DataAccessRegion &region) {
			// The intersection comes first, so the element has been handled.
			assert(alreadyShrinked);

			ContentType *newContents = duplicator(contents);
			assert(newContents != nullptr);
			newContents->setAccessRegion(region);
			[[maybe_unused]] auto inserted = BaseType::insert(*newContents);
			assert(inserted.second);
			postprocessor(newContents, &contents);
		},
		// The intersection: kept by the element, or the element leaves.
		[&](const DataAccessRegion &region) {
			assert(region == originalRegion.intersect(fragmenterRegion));
			if (!removeIntersection) {
				// Shrinking keeps the element's order among its neighbours.
				contents.setAccessRegion(region);
				intersectionPosition = position;

				assert(intersectionPosition->getAccessRegion() == region);
				postprocessor(&contents, &contents);
				assert(intersectionPosition->getAccessRegion() == region);
			} else {
				BaseType::erase(position);
			}
			alreadyShrinked = true;
		},
		// The pieces of fragmenterRegion outside the element create nothing.
		[](const DataAccessRegion &) {});

	assert((intersectionPosition == BaseType::end()) || (intersectionPosition->getAccessRegion() == originalRegion.intersect(fragmenterRegion)));
	return intersectionPosition;
}

template <typename ContentType, class Hook>
template <typename DuplicatorType, typename PostProcessorType>
void IntrusiveLinearRegionMap<ContentType, Hook>::fragmentIntersecting(
	const DataAccessRegion &region,
	DuplicatorType duplicator,
	PostProcessorType postprocessor)
{
	// The piece a split creates after an element lies before the walk's next
	// element, so the walk does not meet it again.
	processIntersecting(region, [&](iterator position) -> bool {
		fragmentByIntersection(position, region, false, duplicator, postprocessor);
		return true;
	});
}

#endif // KORDO_INTRUSIVE_LINEAR_REGION_MAP_IMPLEMENTATION_HPP
