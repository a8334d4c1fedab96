#ifndef KORDO_DATA_ACCESS_BASE_HPP
#define KORDO_DATA_ACCESS_BASE_HPP

#include <cassert>

#include <boost/intrusive/avl_set_hook.hpp>

#include <InstrumentDataAccessId.hpp>

#include "DataAccessType.hpp"

class Task;

//! The hook that threads an access object into exactly one of its task's
//! three object maps.
struct TaskDataAccessHooks {
	boost::intrusive::avl_set_member_hook<boost::intrusive::link_mode<boost::intrusive::safe_link>> _accessesHook;
};

//! What every access object has, whatever the engine: its map hook (first,
//! so that an object and its hook share an address), its type, weakness,
//! the task whose structures hold it and its instrumentation identifier.
//! Written only under the originator's access lock (or before the task is
//! linked).
struct DataAccessBase {
	TaskDataAccessHooks _taskDataAccessLinks;

	DataAccessType _type;
	bool _weak;

	//! Never null.
	Task *_originator;

	Instrument::data_access_id_t _instrumentationId;

	DataAccessBase(DataAccessType type, bool weak, Task *originator, Instrument::data_access_id_t instrumentationId) :
		_taskDataAccessLinks(),
		_type(type),
		_weak(weak),
		_originator(originator),
		_instrumentationId(instrumentationId)
	{
		assert(originator != nullptr);
	}

	//! A copy is not linked anywhere and has no identifier of its own.
	DataAccessBase(const DataAccessBase &other) :
		_taskDataAccessLinks(),
		_type(other._type),
		_weak(other._weak),
		_originator(other._originator),
		_instrumentationId()
	{
	}

	DataAccessBase &operator=(const DataAccessBase &) = delete;
};

#endif // KORDO_DATA_ACCESS_BASE_HPP
