#ifndef KORDO_TESTS_FPGA_BITINFO_DEVICE_HPP
#define KORDO_TESTS_FPGA_BITINFO_DEVICE_HPP

#include <cstdint>
#include <memory>
#include <vector>

#include "SimulatedBoard.hpp"

namespace simboard {

//! The bitinfo device file: serves a block and answers the version request,
//! with the driver's rules for reads (clipped to the block, copied from the
//! position rounded down to a word).  A block shorter than 4096 bytes makes
//! a device whose whole read comes back short.
class BitinfoDevice : public Device {
	const size_t _size;
	const std::shared_ptr<SimulatedMemory> _memory;
	const uint32_t _supportedVersion;

public:
	//! The version this system's driver answers.
	static constexpr uint32_t DriverSupportedVersion = 11;

	explicit BitinfoDevice(const std::vector<uint8_t> &block, uint32_t supportedVersion = DriverSupportedVersion);

	//! The file that VARDA_FPGA_BITINFO_FILE names.
	static const char *path();

	//! The block as the device holds it.
	uint8_t *block() const { return _memory->data(); }

	ssize_t read(OpenFile &file, void *buffer, size_t count) override;
	long ioctl(OpenFile &file, unsigned long request, void *argument) override;
	int mmap(OpenFile &file, Mapping &mapping) override;
};

} // namespace simboard

#endif // KORDO_TESTS_FPGA_BITINFO_DEVICE_HPP
