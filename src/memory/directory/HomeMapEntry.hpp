#ifndef KORDO_HOME_MAP_ENTRY_HPP
#define KORDO_HOME_MAP_ENTRY_HPP

#include <cassert>

#include <boost/intrusive/avl_set_hook.hpp>
#include <boost/intrusive/parent_from_member.hpp>

#include "dependencies/linear-regions/DataAccessRegion.hpp"
#include "hardware/places/MemoryPlace.hpp"

//! One region of the home-node map and the memory place that is its home.
//! The map links and unlinks it but never allocates or frees it.
class HomeMapEntry {
public:
	typedef boost::intrusive::avl_set_member_hook<boost::intrusive::link_mode<boost::intrusive::safe_link>> links_t;

	links_t _links;

private:
	DataAccessRegion _region;
	const MemoryPlace *_homeNode;

public:
	//! homeNode must not be null.
	HomeMapEntry(const DataAccessRegion &region, const MemoryPlace *homeNode) :
		_links(), _region(region), _homeNode(homeNode)
	{
		assert(homeNode != nullptr);
	}

	inline const DataAccessRegion &getAccessRegion() const
	{
		return _region;
	}

	//! Only while unlinked, or keeping the entry's place in the map's order.
	inline void setAccessRegion(const DataAccessRegion &region)
	{
		_region = region;
	}

	inline const MemoryPlace *getHomeNode() const
	{
		return _homeNode;
	}

	inline void setHomeNode(const MemoryPlace *homeNode)
	{
		assert(homeNode != nullptr);
		_homeNode = homeNode;
	}
};

//! How the home-node map reaches an entry's hook.
struct HomeMapEntryLinkingArtifacts {
	typedef HomeMapEntry::links_t hook_type;
	typedef hook_type *hook_ptr;
	typedef const hook_type *const_hook_ptr;
	typedef HomeMapEntry value_type;
	typedef HomeMapEntry *pointer;
	typedef const HomeMapEntry *const_pointer;

	static inline hook_ptr to_hook_ptr(value_type &value)
	{
		return &value._links;
	}

	static inline const_hook_ptr to_hook_ptr(const value_type &value)
	{
		return &value._links;
	}

	static inline pointer to_value_ptr(hook_ptr hook)
	{
		return boost::intrusive::get_parent_from_member<HomeMapEntry>(hook, &HomeMapEntry::_links);
	}

	static inline const_pointer to_value_ptr(const_hook_ptr hook)
	{
		return boost::intrusive::get_parent_from_member<HomeMapEntry>(hook, &HomeMapEntry::_links);
	}
};

#endif // KORDO_HOME_MAP_ENTRY_HPP
