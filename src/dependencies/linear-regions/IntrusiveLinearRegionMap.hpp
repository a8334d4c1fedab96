#ifndef KORDO_INTRUSIVE_LINEAR_REGION_MAP_HPP
#define KORDO_INTRUSIVE_LINEAR_REGION_MAP_HPP

#include <cstdint>

#include <boost/intrusive/avl_set.hpp>

#include "DataAccessRegion.hpp"

namespace IntrusiveLinearRegionMapInternals {
	//! The map's key: a start address, ordered as an unsigned integer.
	struct address_t {
		void *_address;

		address_t(void *address) :
			_address(address)
		{
		}

		inline bool operator<(const address_t &other) const
		{
			return reinterpret_cast<uintptr_t>(_address) < reinterpret_cast<uintptr_t>(other._address);
		}
	};

	template <typename ContentType>
	struct KeyOfNodeArtifact {
		typedef address_t type;

		inline type operator()(const ContentType &node) const
		{
			return address_t(node.getAccessRegion().getStartAddressConstRef());
		}
	};
}

//! An ordered map of non-overlapping regions over objects that its users
//! allocate and own.
//!
//! Each element carries its own DataAccessRegion and its own safe-link AVL
//! hook, reached through Hook (a boost::intrusive::function_hook over the
//! element's linking artifacts).  Elements are keyed by start address and
//! kept in ascending order; the map only links and unlinks them and never
//! allocates, copies or frees one.  Users keep the regions disjoint (the map
//! does not check it on insertion); every walk depends on it, because then
//! the only element that starts before a range and can reach into it is the
//! one immediately before the range's start.
//!
//! No lock: the owner serialises every use, callbacks included.  The walks
//! and splits are defined in IntrusiveLinearRegionMapImplementation.hpp,
//! which users of them include.
template <typename ContentType, class Hook>
class IntrusiveLinearRegionMap : public boost::intrusive::avl_set<
	ContentType,
	boost::intrusive::key_of_value<IntrusiveLinearRegionMapInternals::KeyOfNodeArtifact<ContentType>>,
	Hook> {
public:
	typedef boost::intrusive::avl_set<
		ContentType,
		boost::intrusive::key_of_value<IntrusiveLinearRegionMapInternals::KeyOfNodeArtifact<ContentType>>,
		Hook>
		BaseType;
	typedef typename BaseType::iterator iterator;
	typedef typename BaseType::const_iterator const_iterator;

private:
	//! The first element that can share a byte with region: the first one
	//! not starting below it, or the one before when that starts below the
	//! region (which may or may not reach into it).
	inline iterator locateFirstCandidate(const DataAccessRegion &region)
	{
		iterator it = BaseType::lower_bound(region.getStartAddress());
		if (it != BaseType::begin()) {
			if ((it == BaseType::end()) || (region.getStartAddressValue() < it->getAccessRegion().getStartAddressValue())) {
				--it;
			}
		}
		return it;
	}

public:
	IntrusiveLinearRegionMap() :
		BaseType()
	{
	}

	//! Unlinks every element still linked (the safe-link base resets each
	//! hook) and frees none.
	~IntrusiveLinearRegionMap() = default;

	using BaseType::erase;

	//! Unlinks victim, which must be linked in this map; it is not destroyed.
	inline void erase(ContentType &victim)
	{
		BaseType::erase(BaseType::iterator_to(victim));
	}

	inline void erase(ContentType *victim)
	{
		erase(*victim);
	}

	//! Unlinks every element, one at a time, freeing none.
	inline void clear()
	{
		iterator it = BaseType::begin();
		while (it != BaseType::end()) {
			it = BaseType::erase(it);
		}
	}

	//! Takes the tree apart without rebalancing and hands every element, its
	//! hook already reset, to processor(ContentType *) in ascending order.
	//! The processor may free the element.  The map is empty afterwards.
	template <typename ProcessorType>
	inline void deleteAll(ProcessorType processor)
	{
		BaseType::clear_and_dispose([&](ContentType *element) { processor(element); });
	}

	//! True when some element shares at least one byte with region.
	bool contains(const DataAccessRegion &region);

	//! Calls processor(iterator) for every element in ascending order; false
	//! when the processor stopped the walk.  The walk has moved past an
	//! element before processing it, so the processor may unlink, free,
	//! shrink or split that element, but no other.
	template <typename ProcessorType>
	bool processAll(ProcessorType processor);

	//! Calls processor(iterator) for every element sharing at least one byte
	//! with region, whole and in ascending order; false when stopped.  Same
	//! latitude for the processor as in processAll.
	template <typename ProcessorType>
	bool processIntersecting(const DataAccessRegion &region, ProcessorType processor);

	//! Walks region from start to end: intersectingProcessor(iterator) for
	//! each element inside or across it (whole, with no intersection test),
	//! missingProcessor(DataAccessRegion) for each stretch of region that no
	//! element covers, clipped to region, each right before the element that
	//! ends it.  Returns false when a callback stopped the walk; otherwise
	//! the result of the trailing gap's call if there is one, else true.  On
	//! an empty map, the single call missingProcessor(region) decides.  The
	//! missing processor may insert elements inside its gap.
	template <typename IntersectingProcessorType, typename MissingProcessorType>
	bool processIntersectingAndMissing(
		const DataAccessRegion &region,
		IntersectingProcessorType intersectingProcessor,
		MissingProcessorType missingProcessor);

	//! Splits the element at position, which must share a byte with
	//! fragmenterRegion, at the region's edges.  The element keeps the
	//! intersection (postprocessor(element, element)) or, with
	//! removeIntersection, is unlinked with its region unchanged and not
	//! freed.  Each piece outside fragmenterRegion, the one before first,
	//! becomes duplicator(const ContentType &) (a new unlinked element),
	//! given the piece's region, inserted, then postprocessor(new, element).
	//! Returns the element covering the intersection, or end() when removed.
	template <typename DuplicatorType, typename PostProcessorType>
	iterator fragmentByIntersection(
		iterator position,
		const DataAccessRegion &fragmenterRegion,
		bool removeIntersection,
		DuplicatorType duplicator,
		PostProcessorType postprocessor);

	//! Splits every element that crosses an edge of region, so that each
	//! element lies wholly inside or wholly outside it; callbacks as in
	//! fragmentByIntersection, without removal.
	template <typename DuplicatorType, typename PostProcessorType>
	void fragmentIntersecting(
		const DataAccessRegion &region,
		DuplicatorType duplicator,
		PostProcessorType postprocessor);
};

#endif // KORDO_INTRUSIVE_LINEAR_REGION_MAP_HPP
