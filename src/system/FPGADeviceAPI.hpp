#ifndef KORDO_FPGA_DEVICE_API_HPP
#define KORDO_FPGA_DEVICE_API_HPP

#include <atomic>
#include <cstdint>

class FPGAAccelerator;

namespace FPGADeviceAPI {
	//! Evaluations of the completion predicates of kordo_fpga_memcpy's
	//! copies so far, for tests.
	extern std::atomic<uint64_t> copyPredicateEvaluations;

	//! The first FPGA device, or null when the runtime has none.
	FPGAAccelerator *firstDevice();
}

#endif // KORDO_FPGA_DEVICE_API_HPP
