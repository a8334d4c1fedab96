#ifndef KORDO_HOME_NODE_MAP_HPP
#define KORDO_HOME_NODE_MAP_HPP

#include <vector>

#include <boost/intrusive/options.hpp>

#include "HomeMapEntry.hpp"
#include "dependencies/linear-regions/IntrusiveLinearRegionMap.hpp"
#include "lowlevel/PaddedTicketSpinLock.hpp"

//! The home memory place of address regions: non-overlapping entries in
//! ascending address order.
//!
//! Concurrency: every operation holds lock from its first look at the tree
//! to its last, so operations are serialised in ticket order and no walk
//! sees a tree that another thread is changing.  The entries that find
//! returns stay valid only until some thread erases them.
//!
//! The map allocates its entries through the runtime allocator and frees
//! them when they are erased or when the map is destroyed, so that erasing
//! a region gives its memory back.
class HomeNodeMap : public IntrusiveLinearRegionMap<HomeMapEntry, boost::intrusive::function_hook<HomeMapEntryLinkingArtifacts>> {
	typedef IntrusiveLinearRegionMap<HomeMapEntry, boost::intrusive::function_hook<HomeMapEntryLinkingArtifacts>> BaseType;

public:
	typedef std::vector<HomeMapEntry *> HomeNodesArray;

	PaddedTicketSpinLock<int, 64> lock;

	HomeNodeMap() :
		BaseType(), lock()
	{
	}

	//! Frees the entries still in the map.
	~HomeNodeMap();

	//! Makes homeNode (not null) the home of every part of region that no
	//! entry covers, each such gap in a new entry.  Fatal when an entry
	//! already overlaps region; the gaps before it keep their new entries.
	void insert(const DataAccessRegion &region, const MemoryPlace *homeNode);

	//! The entries that overlap region, whole and in address order, in a
	//! new array that the caller deletes.  Fatal when a part of region has
	//! no entry.
	HomeNodesArray *find(const DataAccessRegion &region);

	//! Removes and frees the entries that overlap region, whole.  Fatal when
	//! a part of region has no entry; the entries before that part are gone
	//! already.
	void erase(const DataAccessRegion &region);
};

#endif // KORDO_HOME_NODE_MAP_HPP
