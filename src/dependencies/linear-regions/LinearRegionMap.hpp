#ifndef KORDO_LINEAR_REGION_MAP_HPP
#define KORDO_LINEAR_REGION_MAP_HPP

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include <boost/intrusive/avl_set.hpp>

#include "DataAccessRegion.hpp"

namespace LinearRegionMapInternals {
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

	typedef boost::intrusive::avl_set_member_hook<boost::intrusive::link_mode<boost::intrusive::safe_link>> links_t;

	//! The map's storage unit: a tree hook and one stored value.
	template <typename ContentType>
	struct Node {
		links_t _mapLinks;
		ContentType _contents;

		template <typename... TS>
		Node(TS &&... args) :
			_mapLinks(), _contents(std::forward<TS>(args)...)
		{
		}

		Node(const ContentType &contents) :
			_mapLinks(), _contents(contents)
		{
		}

		inline DataAccessRegion &getAccessRegion()
		{
			return _contents.getAccessRegion();
		}

		inline const DataAccessRegion &getAccessRegion() const
		{
			return _contents.getAccessRegion();
		}
	};

	template <typename ContentType>
	struct KeyOfNodeArtifact {
		typedef address_t type;

		inline type operator()(const Node<ContentType> &node) const
		{
			return address_t(node.getAccessRegion().getStartAddressConstRef());
		}
	};
}

//! An ordered map of non-overlapping regions that owns its values.
//!
//! Every value lives in a Node that the map allocates with the global
//! allocation operator on insert/emplace (the only runtime objects that do
//! not use MemoryAllocator) and releases, with the sized deallocation
//! operator, on erase.  Nodes are keyed by start address and kept in
//! ascending order in a Boost.Intrusive AVL set with safe-link hooks.
//! Walks and splits behave as those of IntrusiveLinearRegionMap, except that
//! a split copies the contents into the new entries.  The walks and splits
//! are defined in LinearRegionMapImplementation.hpp.
//!
//! ContentType offers getAccessRegion() (modifiable and const), a copy
//! constructor, and a constructor from the arguments given to emplace.
//!
//! No lock: the owner serialises every use, callbacks included.
template <typename ContentType>
class LinearRegionMap {
	typedef LinearRegionMapInternals::Node<ContentType> node_t;

	typedef boost::intrusive::avl_set<
		node_t,
		boost::intrusive::key_of_value<LinearRegionMapInternals::KeyOfNodeArtifact<ContentType>>,
		boost::intrusive::member_hook<node_t, LinearRegionMapInternals::links_t, &node_t::_mapLinks>>
		map_t;

	map_t _map;

	//! Releases a node that is not linked.
	static inline void releaseNode(node_t *node)
	{
		node->~node_t();
		::operator delete(node, sizeof(node_t));
	}

	//! Links a node that has just been built; when its start address is
	//! already taken (only possible for a region of length zero, or for an
	//! overlap that assertions would have stopped), the node is released and
	//! the entry holding that address is returned instead.
	inline typename map_t::iterator link(node_t *node)
	{
		std::pair<typename map_t::iterator, bool> result = _map.insert(*node);
		if (!result.second)
			releaseNode(node);
		return result.first;
	}

public:
	//! Iterates the entries in ascending start order; dereferences to the
	//! stored value, never to the node.
	class iterator : public map_t::iterator {
		typedef typename map_t::iterator base_t;

	public:
		iterator() = default;

		iterator(const base_t &other) :
			base_t(other)
		{
		}

		iterator(const iterator &other) = default;
		iterator &operator=(const iterator &other) = default;
		iterator &operator=(iterator &&other) = default;

		inline ContentType &operator*() const
		{
			return base_t::operator*()._contents;
		}

		inline ContentType *operator->() const
		{
			return &base_t::operator*()._contents;
		}

		inline iterator &operator++()
		{
			base_t::operator++();
			return *this;
		}

		inline iterator operator++(int)
		{
			iterator previous(*this);
			base_t::operator++();
			return previous;
		}

		inline iterator &operator--()
		{
			base_t::operator--();
			return *this;
		}

		inline iterator operator--(int)
		{
			iterator previous(*this);
			base_t::operator--();
			return previous;
		}
	};

private:
	//! The first entry that can share a byte with region (see
	//! IntrusiveLinearRegionMap::locateFirstCandidate).
	inline iterator locateFirstCandidate(const DataAccessRegion &region)
	{
		typename map_t::iterator it = _map.lower_bound(region.getStartAddress());
		if (it != _map.begin()) {
			if ((it == _map.end()) || (region.getStartAddressValue() < it->getAccessRegion().getStartAddressValue())) {
				--it;
			}
		}
		return it;
	}

public:
	LinearRegionMap() :
		_map()
	{
	}

	LinearRegionMap(const LinearRegionMap &) = delete;
	LinearRegionMap &operator=(const LinearRegionMap &) = delete;

	//! Releases every entry still in the map.
	~LinearRegionMap()
	{
		_map.clear_and_dispose([](node_t *node) { releaseNode(node); });
	}

	inline iterator begin()
	{
		return _map.begin();
	}

	inline iterator end()
	{
		return _map.end();
	}

	inline bool empty() const
	{
		return _map.empty();
	}

	inline size_t size() const
	{
		return _map.size();
	}

	//! A new entry holding a copy of content, whose region must overlap no
	//! entry; its iterator.  Allocates one node; a throwing copy releases it
	//! and propagates, leaving the map unchanged.
	iterator insert(const ContentType &content);

	//! A new entry whose value is constructed from args; its region must
	//! overlap no entry.  Allocates one node; its iterator.
	template <typename... TS>
	iterator emplace(TS &&... args);

	//! Unlinks and releases the entry at position; the iterator of the entry
	//! that followed it, or end().  Other iterators stay valid.
	inline iterator erase(iterator position)
	{
		node_t *node = &*static_cast<typename map_t::iterator &>(position);
		typename map_t::iterator next = _map.erase(position);
		releaseNode(node);
		return next;
	}

	//! True when some entry sharing at least one byte with region satisfies
	//! condition(iterator), which must not change the map.
	template <typename PredicateType>
	bool exists(const DataAccessRegion &region, PredicateType condition);

	//! Calls processor(iterator) for every entry sharing at least one byte
	//! with region, whole and in ascending order; false when stopped.  The
	//! walk has moved past an entry before processing it, so the processor
	//! may erase or split that entry, but must leave every other one.
	template <typename ProcessorType>
	bool processIntersecting(const DataAccessRegion &region, ProcessorType processor);

	//! Walks region from start to end: intersectingProcessor(iterator) for
	//! each entry inside or across it, whole, and
	//! missingProcessor(const DataAccessRegion &) for each stretch that no
	//! entry covers, clipped to region.  False when a callback stopped the
	//! walk; otherwise the trailing gap's result if there is one, else true.
	//! The missing processor may emplace entries inside its gap.
	template <typename IntersectionProcessorType, typename MissingProcessorType>
	bool processIntersectingAndMissing(
		const DataAccessRegion &region,
		IntersectionProcessorType intersectingProcessor,
		MissingProcessorType missingProcessor);

	//! Splits the entry at position, which must share a byte with
	//! fragmenterRegion, at the region's edges: the entry keeps the
	//! intersection (or, with removeIntersection, is released), and each
	//! piece outside fragmenterRegion, the one before first, becomes a new
	//! entry carrying a copy of the contents.  Returns the entry covering the
	//! intersection, or end() when removed.  Allocates one node per piece.
	iterator fragmentByIntersection(iterator position, const DataAccessRegion &fragmenterRegion, bool removeIntersection);
};

#endif // KORDO_LINEAR_REGION_MAP_HPP
