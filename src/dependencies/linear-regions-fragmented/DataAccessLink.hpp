#ifndef KORDO_DATA_ACCESS_LINK_HPP
#define KORDO_DATA_ACCESS_LINK_HPP

#include "DataAccessObjectType.hpp"

class Task;

//! Names the objects of one kind of one task; the region that travels with
//! the link selects the objects in that task's map.  A null task means no
//! link.
struct DataAccessLink {
	Task *_task;
	DataAccessObjectType _objectType;

	DataAccessLink() :
		_task(nullptr), _objectType(access_type)
	{
	}

	DataAccessLink(Task *task, DataAccessObjectType objectType) :
		_task(task), _objectType(objectType)
	{
	}

	inline bool operator==(const DataAccessLink &other) const
	{
		return (_task == other._task) && (_objectType == other._objectType);
	}

	inline bool operator!=(const DataAccessLink &other) const
	{
		return !(*this == other);
	}
};

#endif // KORDO_DATA_ACCESS_LINK_HPP
