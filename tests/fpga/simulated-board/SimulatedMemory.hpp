#ifndef KORDO_TESTS_FPGA_SIMULATED_MEMORY_HPP
#define KORDO_TESTS_FPGA_SIMULATED_MEMORY_HPP

#include <cstddef>
#include <cstdint>

namespace simboard {

//! Memory of the simulated board (block RAM, queues, registers, DMA
//! buffers): an anonymous shared file, so that every mapping a device hands
//! out shows the same bytes as the board's own view, at its own address, as
//! physical memory mapped twice would.  Pages are backed only when touched.
//! Created zero-filled; the size is rounded up to whole pages.
class SimulatedMemory {
	int _fd;
	size_t _size;
	uint8_t *_data;

public:
	//! Aborts when the system cannot give the memory: a test cannot go on.
	explicit SimulatedMemory(size_t size);
	~SimulatedMemory();
	SimulatedMemory(const SimulatedMemory &) = delete;
	SimulatedMemory &operator=(const SimulatedMemory &) = delete;

	//! The board's own view.
	uint8_t *data() const { return _data; }
	size_t size() const { return _size; }
	//! The file that mappings of this memory map.
	int fd() const { return _fd; }
};

} // namespace simboard

#endif // KORDO_TESTS_FPGA_SIMULATED_MEMORY_HPP
