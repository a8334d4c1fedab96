#ifndef KORDO_BOTTOM_MAP_ENTRY_HPP
#define KORDO_BOTTOM_MAP_ENTRY_HPP

#include <boost/intrusive/avl_set_hook.hpp>

#include "DataAccess.hpp"
#include "DataAccessAccounting.hpp"
#include "DataAccessLink.hpp"
#include "dependencies/DataAccessType.hpp"
#include "dependencies/linear-regions/DataAccessRegion.hpp"

//! The last object of a domain over one region, and the parent's own access
//! type and reduction index there when the entry was made.
struct BottomMapEntryContents {
	DataAccessLink _link;
	DataAccessType _accessType;
	reduction_type_and_operator_index_t _reductionTypeAndOperatorIndex;

	BottomMapEntryContents(DataAccessLink link, DataAccessType accessType, reduction_type_and_operator_index_t reductionTypeAndOperatorIndex) :
		_link(link),
		_accessType(accessType),
		_reductionTypeAndOperatorIndex(reductionTypeAndOperatorIndex)
	{
	}
};

//! One element of a task's bottom map; written under that task's lock.
struct BottomMapEntry : public BottomMapEntryContents {
	boost::intrusive::avl_set_member_hook<boost::intrusive::link_mode<boost::intrusive::safe_link>> _links;
	DataAccessRegion _region;

	BottomMapEntry(DataAccessRegion region, DataAccessLink link, DataAccessType accessType, reduction_type_and_operator_index_t reductionTypeAndOperatorIndex) :
		BottomMapEntryContents(link, accessType, reductionTypeAndOperatorIndex),
		_links(),
		_region(region)
	{
		DataAccessAccounting::created();
	}

	~BottomMapEntry()
	{
		DataAccessAccounting::destroyed();
	}

	BottomMapEntry(const BottomMapEntry &) = delete;
	BottomMapEntry &operator=(const BottomMapEntry &) = delete;

	inline const DataAccessRegion &getAccessRegion() const
	{
		return _region;
	}

	inline void setAccessRegion(const DataAccessRegion &region)
	{
		_region = region;
	}
};

#endif // KORDO_BOTTOM_MAP_ENTRY_HPP
