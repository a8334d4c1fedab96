#ifndef KORDO_DEPENDENCIES_DATA_ACCESS_TYPE_HPP
#define KORDO_DEPENDENCIES_DATA_ACCESS_TYPE_HPP

#include <cstdint>

//! The kind of a declared data access.  Eight bits wide because every access
//! object stores it; the values are shared with the instrumentation.
enum DataAccessType : uint8_t {
	NO_ACCESS_TYPE = 0,
	READ_ACCESS_TYPE = 1,
	WRITE_ACCESS_TYPE = 2,
	READWRITE_ACCESS_TYPE = 3,
	CONCURRENT_ACCESS_TYPE = 4,
	COMMUTATIVE_ACCESS_TYPE = 5,
	REDUCTION_ACCESS_TYPE = 6
};

#endif // KORDO_DEPENDENCIES_DATA_ACCESS_TYPE_HPP
