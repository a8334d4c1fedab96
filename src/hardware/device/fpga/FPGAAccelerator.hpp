#ifndef KORDO_FPGA_ACCELERATOR_HPP
#define KORDO_FPGA_ACCELERATOR_HPP

#include <cstdint>
#include <unordered_map>

#include "kordo/task-info-registration.h"

// Stand-in until the FPGA accelerator lands: only the device-subtype table
// that task-type registration fills.  Function-local static, so that
// registration from a load-time constructor finds it built; written and
// read under TaskInfoManager's lock.
class FPGAAccelerator {
public:
	typedef std::unordered_map<const kordo_task_implementation_info_t *, uint64_t> device_subtype_map_t;

	//! Implementation record -> 2^32 + hash of its device function name.
	static device_subtype_map_t &getDeviceSubtypeMap()
	{
		static device_subtype_map_t _device_subtype_map;
		return _device_subtype_map;
	}
};

#endif // KORDO_FPGA_ACCELERATOR_HPP
