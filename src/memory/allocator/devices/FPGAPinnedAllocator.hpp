#ifndef KORDO_FPGA_PINNED_ALLOCATOR_HPP
#define KORDO_FPGA_PINNED_ALLOCATOR_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <libmirtu.h>

#include "SimpleAllocator.hpp"

//! The memory pool of one FPGA device: one DMA buffer of the task library,
//! taken at construction and carved up first fit in multiples of the
//! granule (devices.fpga.alignment), with the blocking and asynchronous
//! copies between host memory and the pool.
//!
//! allocate and free take the lock themselves; device addresses are the
//! pool's DMA addresses.
class FPGAPinnedAllocator : public SimpleAllocator {
public:
	//! The task library's calls that size the pool, replaceable in tests.
	struct PoolCalls {
		mirtu_stat (*getMemorySize)(int devId, uint32_t *gigabytes);
		mirtu_stat (*malloc)(int devId, size_t length, mirtu_mem_handle *handle);
	};

	//! What sizing the pool came to: the size (0 when nothing could be
	//! had), the handle, every size tried, and the warning line's text
	//! (empty when there is none).
	struct PoolSizing {
		size_t _size = 0;
		mirtu_mem_handle _handle = nullptr;
		std::vector<size_t> _tries;
		std::string _warning;
		//! The fatal text when sizing failed; empty otherwise.
		std::string _error;
	};

	//! The pool asked of an unknown board with nothing requested.
	static constexpr uint64_t DefaultPoolSize = 0x20000000;
	//! No halving goes below this.
	static constexpr uint64_t SmallestPoolSize = 32768;
	//! Sizes are 32-bit: a board of 4 GB or more gets the largest power
	//! of two below.
	static constexpr uint64_t LargestPoolSize = (uint64_t) 1 << 31;

	static PoolSizing sizePool(int deviceId, uint64_t requested, const PoolCalls &calls);

private:
	//! The pool offset of a copy of count bytes at the device address;
	//! fatal outside the pool.
	size_t checkedOffset(void *device, size_t count) const;

	mirtu_mem_handle _handle;
	size_t _allocated_memory;
	size_t align;
	uint64_t _phys_base_addr;

public:
	explicit FPGAPinnedAllocator(int deviceId);

	~FPGAPinnedAllocator();

	//! Rounded up to the granule, 0 included (a zero-size allocation would
	//! share its address with the next one).  (null, false) beyond the pool
	//! or beyond 32 bits.
	allocation_t allocate(size_t size);

	size_t free(void *address);

	//! Whether [address, address + size) lies inside the pool.
	bool contains(uint64_t address, uint64_t size) const;

	//! dst is the device address for MIRTU_HOST_TO_ACC, src for
	//! MIRTU_ACC_TO_HOST; the other one host memory.  Fatal on failure.
	void memcpy(void *dst, void *src, size_t count, mirtu_memcpy_kind kind) const;

	mirtu_memcpy_handle *memcpyAsync(void *dst, void *src, size_t count, mirtu_memcpy_kind kind) const;

	//! True, releasing the handle, once the copy has completed.
	bool testAsyncDestroyOnSuccess(mirtu_memcpy_handle *handle) const;

	inline mirtu_mem_handle getBufferHandle() const
	{
		return _handle;
	}

	inline size_t getGranule() const
	{
		return align;
	}

	inline uint64_t getPhysicalBase() const
	{
		return _phys_base_addr;
	}

	inline size_t getPoolSize() const
	{
		return _allocated_memory;
	}
};

#endif // KORDO_FPGA_PINNED_ALLOCATOR_HPP
