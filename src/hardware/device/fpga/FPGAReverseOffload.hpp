#ifndef KORDO_FPGA_REVERSE_OFFLOAD_HPP
#define KORDO_FPGA_REVERSE_OFFLOAD_HPP

#include <cstdint>
#include <unordered_map>

#include "kordo/task-info-registration.h"

// Stand-in until reverse offload lands: only the table that task-type
// registration fills.  Function-local static, written and read under
// TaskInfoManager's lock.
class FPGAReverseOffload {
public:
	typedef std::unordered_map<uint64_t, kordo_task_info_t *> reverse_map_t;

	//! 2^33 + hash of a host type's device function name -> its record.
	static reverse_map_t &getReverseMap()
	{
		static reverse_map_t _reverseMap;
		return _reverseMap;
	}
};

#endif // KORDO_FPGA_REVERSE_OFFLOAD_HPP
