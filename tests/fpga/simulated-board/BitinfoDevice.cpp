/*
 * Serves a bitinfo block from simulated memory that the constructor fills and that reads and
 * mappings share, so a change made through a mapping shows in later reads. Each open file keeps
 * its own position, which reads advance. Failures are returned as negative error numbers.
 */
#include "BitinfoDevice.hpp"

#include <cstring>

#include "device-files.h"

namespace simboard {

BitinfoDevice::BitinfoDevice(const std::vector<uint8_t> &block, uint32_t supportedVersion) :
	_size(block.size()), _memory(std::make_shared<SimulatedMemory>(block.size())), _supportedVersion(supportedVersion)
{
	if (!block.empty())
		memcpy(_memory->data(), block.data(), block.size());
}

const char *BitinfoDevice::path()
{
	return VARDA_FPGA_BITINFO_FILE;
}

ssize_t BitinfoDevice::read(OpenFile &file, void *buffer, size_t count)
{
	const size_t position = static_cast<size_t>(file._position);
	if (position >= _size)
		return 0;
	if (count > _size - position)
		count = _size - position;
	if (count == 0)
		return 0;
	// At position 6 a read of 4 bytes copies bytes 4 to 7, yet the position moves on to 10.
	memcpy(buffer, _memory->data() + position / 4 * 4, count);
	file._position += static_cast<off_t>(count);
	return static_cast<ssize_t>(count);
}

long BitinfoDevice::ioctl(OpenFile &, unsigned long request, void *argument)
{
	if (request != BITINFO_GET_SUPPORTED_VERSION)
		return -EINVAL;
	if (argument == nullptr)
		return -EFAULT;
	const uint32_t version = _supportedVersion;
	memcpy(argument, &version, sizeof(version));
	return 0;
}

int BitinfoDevice::mmap(OpenFile &, Mapping &mapping)
{
	if (mapping._length > _memory->size())
		return -EINVAL;
	mapping._memory = _memory;
	mapping._memoryOffset = 0;
	return 0;
}

} // namespace simboard
