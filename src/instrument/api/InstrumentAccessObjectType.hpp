#ifndef KORDO_INSTRUMENT_API_ACCESS_OBJECT_TYPE_HPP
#define KORDO_INSTRUMENT_API_ACCESS_OBJECT_TYPE_HPP

namespace Instrument {
	//! What a dependency-system access object stands for (arguments of
	//! createdDataAccess and the link hooks).  Shared by every back-end.
	enum access_object_type_t {
		regular_access_type = 0,
		entry_fragment_type = 1,
		taskwait_type = 2,
		top_level_sink_type = 3
	};
}

#endif // KORDO_INSTRUMENT_API_ACCESS_OBJECT_TYPE_HPP
