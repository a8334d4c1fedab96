#ifndef KORDO_NUMA_MANAGER_HPP
#define KORDO_NUMA_MANAGER_HPP

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kordo/numa.h"
#include "lowlevel/RWSpinLock.hpp"
#include "lowlevel/SpinLock.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"
#include "support/BitManipulation.hpp"
#include "support/config/ConfigVariable.hpp"

// The host's NUMA domains as masks, the NUMA allocations and the decision
// whether data tracking is active.
//
// Concurrency: program threads allocate and free at once.  _allocations is
// touched only under _allocationsLock (one insertion, or one lookup and
// erase); _directory is changed only under the write side of _lock, which
// nothing reads in this runtime.  free releases _allocationsLock before it
// takes _lock, so the two are never held together.  _trackingEnabled goes
// from false to true at most once after initialisation (release store) and
// is read relaxed: it only selects a path, and tracked memory is found again
// through _allocations under its lock.  The masks and the OS-index table are
// written by initialize alone, before any program thread allocates.
//
// Optimised builds do not link the NUMA library: they hold only the
// untracked path, which is the one this runtime's dependency engine selects
// anyway (it declares no data-tracking support).
class NUMAManager {
	struct DirectoryInfo {
		size_t _size;
		uint8_t _homeNode;
	};

	typedef std::map<void *, DirectoryInfo, std::less<void *>, TemplateAllocator<std::pair<void *const, DirectoryInfo>>> directory_t;
	typedef std::map<void *, uint64_t, std::less<void *>, TemplateAllocator<std::pair<void *const, uint64_t>>> allocations_t;

	static directory_t _directory;
	static RWSpinLock _lock;
	static allocations_t _allocations;
	static SpinLock _allocationsLock;

	static kordo_bitmask_t _bitmaskNumaAll;
	static kordo_bitmask_t _bitmaskNumaAllActive;
	static kordo_bitmask_t _bitmaskNumaAnyActive;

	static std::atomic<bool> _trackingEnabled;
	static ConfigVariable<std::string> _trackingMode;
	static ConfigVariable<bool> _reportEnabled;
	static ConfigVariable<bool> _discoverPageSize;
	static bool _mustDiscoverRealPageSize;
	static int _maxOSIndex;
	static std::vector<int> _logicalToOsIndex;

	//! Serves the untracked path: malloc below a page, page-aligned memory
	//! otherwise.
	static void *allocUntracked(size_t size, size_t pageSize);

	//! The first domain of the round-robin walk of a mask, advancing copy.
	static uint8_t nextDomain(kordo_bitmask_t &copy, kordo_bitmask_t mask);

public:
	//! Reads numa.tracking, builds the masks from the host's NUMA places and
	//! the CPU manager's CPUs, and prints the report when numa.report.
	//! Fatal for an unknown mode and for zero or more than 64 domains.
	static void initialize();

	//! Every tracked allocation must have been freed.
	static void shutdown();

	//! size bytes; blocks of blockSize go round robin to the mask's domains
	//! when tracking is active.  The mask and block size are not examined
	//! on the untracked path.
	static void *alloc(size_t size, const kordo_bitmask_t *bitmask, size_t blockSize);

	//! Like alloc, but the blocks only record their home domain.
	static void *allocSentinels(size_t size, const kordo_bitmask_t *bitmask, size_t blockSize);

	//! Frees memory of either allocation.
	static void free(void *ptr);

	//! The tracked path of alloc, which alloc takes once tracking is active:
	//! malloc below a page, otherwise a mapping whose blocks (blockSize
	//! rounded up to the page) are bound round robin to the domains of the
	//! mask (not empty) and recorded with their home domain.  Only built
	//! with the NUMA library (debug builds).
	static void *allocTracked(size_t size, const kordo_bitmask_t *bitmask, size_t blockSize);

	//! The tracked path of allocSentinels: memory (malloc below a page) that
	//! is recorded with the home domain of each block, none of them bound.
	static void *allocSentinelsTracked(size_t size, const kordo_bitmask_t *bitmask, size_t blockSize);

	//! The tracked path of free: forgets a recorded allocation and its
	//! blocks and releases it; unrecorded memory goes to the C library.
	static void freeTracked(void *ptr);

	//! (length, home domain) of each recorded block of the tracked
	//! allocation at start, in address order; empty when start is not one.
	//! For inspection only: the runtime itself never reads the blocks.
	static std::vector<std::pair<size_t, uint8_t>> getDirectoryBlocks(void *start);

	static inline void clearAll(kordo_bitmask_t *bitmask)
	{
		*bitmask = 0;
	}

	static inline void clearBit(kordo_bitmask_t *bitmask, uint64_t index)
	{
		assert(index < 64);
		BitManipulation::disableBit(bitmask, index);
	}

	static inline void setBit(kordo_bitmask_t *bitmask, uint64_t index)
	{
		assert(index < 64);
		BitManipulation::enableBit(bitmask, index);
	}

	static inline uint64_t isBitSet(const kordo_bitmask_t *bitmask, uint64_t index)
	{
		assert(index < 64);
		return BitManipulation::checkBit(bitmask, index) ? 1 : 0;
	}

	static inline uint64_t countEnabledBits(const kordo_bitmask_t *bitmask)
	{
		return BitManipulation::countEnabledBits(bitmask);
	}

	static inline void setAll(kordo_bitmask_t *bitmask)
	{
		*bitmask = _bitmaskNumaAll;
	}

	static inline void setAllActive(kordo_bitmask_t *bitmask)
	{
		*bitmask = _bitmaskNumaAllActive;
	}

	static inline void setAnyActive(kordo_bitmask_t *bitmask)
	{
		*bitmask = _bitmaskNumaAnyActive;
	}

	//! Copies the wildcard's mask; any other value warns and changes nothing.
	static void setWildcard(kordo_bitmask_t *bitmask, kordo_bitmask_wildcard_t wildcard);

	//! Tracking on, more than one valid domain and an engine that tracks.
	static bool isTrackingEnabled();

	//! isTrackingEnabled, or switches tracking on in "auto" mode when the
	//! other two conditions hold.
	static bool enableTrackingIfAuto();

	//! Bit index of NUMA_ANY_ACTIVE.
	static inline bool isValidNUMA(uint64_t index)
	{
		assert(index < 64);
		return BitManipulation::checkBit(&_bitmaskNumaAnyActive, index);
	}

	//! 1 in "off" mode, else the domains with CPUs of the process.
	static uint64_t getNumValidNUMANodes();

	//! The ready-queue count of the host scheduler: every domain when
	//! tracking may happen and NUMA scheduling is on, else 1.
	static uint64_t getNumTrackedNUMANodes();

	//! The page size tracked allocations use (computed once).
	static size_t getRealPageSize();

	//! The transparent huge-page size when huge pages are always on, else
	//! the system page size with a warning.
	static size_t discoverRealPageSize();

	//! Warns for every page of the range that is not on its domain.
	static void checkAllocationCorrectness(void *start, size_t size, const kordo_bitmask_t *bitmask, size_t blockSize);

	static inline kordo_bitmask_t getNumaAllMask()
	{
		return _bitmaskNumaAll;
	}

	static inline kordo_bitmask_t getNumaAllActiveMask()
	{
		return _bitmaskNumaAllActive;
	}

	static inline kordo_bitmask_t getNumaAnyActiveMask()
	{
		return _bitmaskNumaAnyActive;
	}
};

#endif // KORDO_NUMA_MANAGER_HPP
