#ifndef KORDO_SIMPLE_ALLOCATOR_HPP
#define KORDO_SIMPLE_ALLOCATOR_HPP

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <ostream>
#include <utility>
#include <vector>

//! Address-ordered first-fit allocator over one range of device addresses.
//! The allocated and the free chunks tile the range; neighbouring free
//! chunks are merged on free.  Sizes are 32-bit, as the device's addresses.
//!
//! No method locks: callers hold lock() around every use.
class SimpleAllocator {
public:
	typedef std::pair<void *, bool> allocation_t;
	typedef std::map<uint64_t, uint32_t> chunk_map_t;

protected:
	chunk_map_t _allocatedChunks;
	chunk_map_t _freeChunks;
	uint64_t _baseAddress;
	std::mutex _lock;
	uint64_t _remaining;
	uint64_t _capacity;

	static inline void *toPointer(uint64_t address)
	{
		return (void *) (uintptr_t) address;
	}

	static inline uint64_t toAddress(const void *pointer)
	{
		return (uint64_t) (uintptr_t) pointer;
	}

public:
	//! Sizes and device addresses are 32-bit.  A function, so that a size_t
	//! of the 32-bit target compares without a warning.
	static inline bool fitsIn32Bits(uint64_t value)
	{
		return value <= UINT32_MAX;
	}

	SimpleAllocator() : _baseAddress(0), _remaining(0), _capacity(0)
	{
	}

	SimpleAllocator(uint64_t base, uint64_t size)
	{
		init(base, size);
	}

	SimpleAllocator(const SimpleAllocator &) = delete;
	SimpleAllocator &operator=(const SimpleAllocator &) = delete;

	virtual ~SimpleAllocator() = default;

	//! One free chunk over [base, base + size); size below 2^32.
	void init(uint64_t base, uint64_t size);

	//! (start, true), or (null, false) when no free chunk is large enough.
	allocation_t allocate(size_t size);

	//! The same, the start a multiple of alignment (a power of two).
	allocation_t alignedAllocate(size_t alignment, size_t size);

	//! The size given back: 0, changing nothing, when address is not a live
	//! allocation.
	size_t free(void *address);

	//! The start of the allocated chunk that wholly holds [address, address
	//! + size), or 0.
	uint64_t getBasePointer(uint64_t address, size_t size) const;

	//! Whether the sizes would all fit in the free chunks, first fit in
	//! input order, without changing anything.  remainingSizes (numChunks
	//! elements) gets the sizes left over, ended by a 0 when shorter than
	//! numChunks; a first element of 0 means that everything fits.
	void canAllocate(const size_t *sizes, size_t numChunks, size_t *remainingSizes) const;

	void getFreeChunksList(std::vector<std::pair<uint64_t, uint32_t>> &list) const;

	void printMap(std::ostream &stream) const;

	inline uint64_t getCapacity() const
	{
		return _capacity;
	}

	inline uint64_t getRemaining() const
	{
		return _remaining;
	}

	inline uint64_t getBaseAddress() const
	{
		return _baseAddress;
	}

	inline const chunk_map_t &getAllocatedChunks() const
	{
		return _allocatedChunks;
	}

	inline const chunk_map_t &getFreeChunks() const
	{
		return _freeChunks;
	}

	inline void lock()
	{
		_lock.lock();
	}

	inline void unlock()
	{
		_lock.unlock();
	}
};

#endif // KORDO_SIMPLE_ALLOCATOR_HPP
