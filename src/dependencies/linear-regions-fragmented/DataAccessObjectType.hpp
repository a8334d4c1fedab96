#ifndef KORDO_DATA_ACCESS_OBJECT_TYPE_HPP
#define KORDO_DATA_ACCESS_OBJECT_TYPE_HPP

//! The four kinds of access object, and with its task, the map that holds
//! one: access_type in _accesses, fragment_type in _accessFragments, the two
//! others in _taskwaitFragments.  The values match the instrumentation's.
enum DataAccessObjectType {
	access_type = 0,
	fragment_type = 1,
	taskwait_type = 2,
	top_level_sink_type = 3
};

#endif // KORDO_DATA_ACCESS_OBJECT_TYPE_HPP
