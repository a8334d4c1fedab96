/*
 * Takes one block of device memory at construction and hands out pieces of it until destruction.
 * sizePool settles how large that block can be, the constructor passes the block's device address
 * to SimpleAllocator, and allocate and free then work on that range under the lock. Copies do not
 * use device addresses directly: each one is checked against the pool and turned into an offset
 * from its base, which goes to the library with the pool's handle.
 */
#include <cassert>
#include <sstream>

#include "FPGAPinnedAllocator.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "support/StringifiedMemorySize.hpp"
#include "support/config/ConfigVariable.hpp"

FPGAPinnedAllocator::PoolSizing FPGAPinnedAllocator::sizePool(int deviceId, uint64_t requested, const PoolCalls &calls)
{
	PoolSizing sizing;
	uint64_t size = (requested != 0) ? requested : DefaultPoolSize;

	uint32_t gigabytes = 0;
	// When the library cannot answer for this device, device 0's size stands in for it.
	if (calls.getMemorySize(deviceId, &gigabytes) == MIRTU_ENOSYS) {
		gigabytes = 0;
		if (calls.getMemorySize(0, &gigabytes) != MIRTU_SUCCESS) {
			sizing._error = "Mirtu: Device 0 is not attached to this node, can't get the board memory size";
			return sizing;
		}
	}
	// Widened before the shift, since 4 GB is already 2^32 and would not fit in 32 bits.
	const uint64_t boardSize = (uint64_t) gigabytes << 30;
	// A known board size takes precedence over the requested one.
	if (boardSize != 0)
		size = boardSize;
	if (size > LargestPoolSize)
		size = LargestPoolSize;
	if ((uint64_t) (size_t) size != size)
		size = (uint64_t) SIZE_MAX / 2 + 1;

	sizing._tries.push_back((size_t) size);
	bool allocated = (calls.malloc(deviceId, (size_t) size, &sizing._handle) == MIRTU_SUCCESS);
	bool halved = false;
	// Halves after each refusal: from 65536 it tries 65536, then 32768, and gives up. A first size
	// of 32768 or less is tried only once.
	while (!allocated && size > SmallestPoolSize) {
		size /= 2;
		halved = true;
		sizing._tries.push_back((size_t) size);
		allocated = (calls.malloc(deviceId, (size_t) size, &sizing._handle) == MIRTU_SUCCESS);
	}
	if (!allocated) {
		sizing._handle = nullptr;
		sizing._error = "Mirtu: failed to allocate memory";
		return sizing;
	}
	sizing._size = (size_t) size;
	// A default size that had to be halved gives no warning, as nobody asked for it.
	if (halved && (boardSize != 0 || requested != 0)) {
		std::ostringstream warning;
		warning << "Could not allocate requested amount of FPGA device memory ("
			<< (boardSize != 0 ? boardSize : requested) << " bytes). Only " << size
			<< " bytes have been allocated.";
		sizing._warning = warning.str();
	}
	return sizing;
}

FPGAPinnedAllocator::FPGAPinnedAllocator(int deviceId) :
	_handle(nullptr),
	_allocated_memory(0),
	align(16),
	_phys_base_addr(0)
{
	ConfigVariable<unsigned int> alignment("devices.fpga.alignment");
	ConfigVariable<StringifiedMemorySize> requested("devices.fpga.requested_fpga_memory");
	align = (size_t) alignment.getValue();
	// The mask arithmetic in allocate rounds correctly only for a power of two.
	FatalErrorHandler::failIf(align == 0 || (align & (align - 1)) != 0,
		"devices.fpga.alignment must be a power of two, not ", align);

	static const PoolCalls mirtuCalls = { mirtuGetMemorySize, mirtuMalloc };
	PoolSizing sizing = sizePool(deviceId, (uint64_t) (size_t) requested.getValue(), mirtuCalls);
	FatalErrorHandler::failIf(!sizing._error.empty(), sizing._error);
	FatalErrorHandler::warnIf(!sizing._warning.empty(), sizing._warning);

	_handle = sizing._handle;
	_allocated_memory = sizing._size;
	FatalErrorHandler::failIf(mirtuGetAccAddress(_handle, &_phys_base_addr) != MIRTU_SUCCESS,
		"Error getting the FPGA device address for the FPGAPinnedAllocator");
	init(_phys_base_addr, _allocated_memory);
}

FPGAPinnedAllocator::~FPGAPinnedAllocator()
{
	if (_handle != nullptr)
		mirtuFree(_handle);
}

SimpleAllocator::allocation_t FPGAPinnedAllocator::allocate(size_t size)
{
	// Tested before rounding, so that a size near SIZE_MAX cannot wrap to a small one. With a
	// granule of 16, 20 becomes 35 & ~15 = 32, and 0 stays 0 until raised to 16.
	if (size > _allocated_memory)
		return allocation_t(nullptr, false);
	size_t rounded = (size + align - 1) & ~(align - 1);
	if (rounded == 0)
		rounded = align;
	if (rounded > _allocated_memory || !fitsIn32Bits(rounded))
		return allocation_t(nullptr, false);

	std::lock_guard<std::mutex> guard(_lock);
	return SimpleAllocator::allocate(rounded);
}

size_t FPGAPinnedAllocator::free(void *address)
{
	std::lock_guard<std::mutex> guard(_lock);
	return SimpleAllocator::free(address);
}

bool FPGAPinnedAllocator::contains(uint64_t address, uint64_t size) const
{
	// Subtracts rather than computing address + size, which could wrap. In a 4096-byte pool, 256
	// bytes at offset 3840 fit (3840 <= 3840), but 257 do not (3840 > 3839).
	return address >= _phys_base_addr && size <= _allocated_memory
		&& address - _phys_base_addr <= _allocated_memory - size;
}

size_t FPGAPinnedAllocator::checkedOffset(void *device, size_t count) const
{
	const uint64_t address = toAddress(device);
	// The DMA library checks nothing: a copy outside the pool would reach
	// outside its mapping.
	FatalErrorHandler::failIf(!contains(address, count),
		"Mirtu: copy of ", count, " bytes at FPGA address ", address,
		" is outside the device memory pool");
	return (size_t) (address - _phys_base_addr);
}

void FPGAPinnedAllocator::memcpy(void *dst, void *src, size_t count, mirtu_memcpy_kind kind) const
{
	void *host = (kind == MIRTU_HOST_TO_ACC) ? src : dst;
	const size_t offset = checkedOffset((kind == MIRTU_HOST_TO_ACC) ? dst : src, count);
	mirtu_stat status = mirtuMemcpy(_handle, offset, count, host, kind);
	FatalErrorHandler::failIf(status != MIRTU_SUCCESS, "Mirtu: failed to perform a memcpy sync");
}

mirtu_memcpy_handle *FPGAPinnedAllocator::memcpyAsync(void *dst, void *src, size_t count, mirtu_memcpy_kind kind) const
{
	void *host = (kind == MIRTU_HOST_TO_ACC) ? src : dst;
	const size_t offset = checkedOffset((kind == MIRTU_HOST_TO_ACC) ? dst : src, count);
	// On the heap because the handle must outlive this call; the caller holds it until
	// testAsyncDestroyOnSuccess returns true.
	mirtu_memcpy_handle *handle = new mirtu_memcpy_handle(0);
	mirtu_stat status = mirtuMemcpyAsync(_handle, offset, count, host, kind, handle);
	if (status != MIRTU_SUCCESS) {
		delete handle;
		FatalErrorHandler::fail("Mirtu: failed to perform a memcpy async");
	}
	return handle;
}

bool FPGAPinnedAllocator::testAsyncDestroyOnSuccess(mirtu_memcpy_handle *handle) const
{
	assert(handle != nullptr);
	// On false the handle stays valid for another test; after true it is deleted and must not be
	// passed again.
	if (mirtuTestCopy(handle) != MIRTU_SUCCESS)
		return false;
	delete handle;
	return true;
}
