/*
 * Spreads allocations over NUMA nodes block by block and remembers the home node of each block.
 * initialize must run first, since it reads the tracking mode and builds the node masks and the
 * table of OS indices that the rest depends on. While tracking is off, alloc and allocSentinels
 * return plain heap memory; otherwise the whole allocation goes into _allocations and its blocks
 * into _directory. Freeing and block lookup start from the size in _allocations and use it to cut
 * the matching range out of _directory. Each map has its own lock, and the two are taken one after
 * the other, never nested.
 */
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include <sys/mman.h>

#ifdef KORDO_DEBUG_BUILD
#include <numa.h>
#include <numaif.h>
#endif

#include "NUMAManager.hpp"
#include "dependencies/DataTrackingSupport.hpp"
#include "dependencies/linear-regions-fragmented/DataAccessRegistration.hpp"
#include "executors/threads/CPUManager.hpp"
#include "hardware/HardwareInfo.hpp"
#include "hardware/places/NUMAPlace.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "support/SystemRoot.hpp"

NUMAManager::directory_t NUMAManager::_directory;
RWSpinLock NUMAManager::_lock;
NUMAManager::allocations_t NUMAManager::_allocations;
SpinLock NUMAManager::_allocationsLock;
// In the three masks, bit i stands for logical node i, not for the operating system's index;
// _logicalToOsIndex translates between them.
kordo_bitmask_t NUMAManager::_bitmaskNumaAll = 0;
kordo_bitmask_t NUMAManager::_bitmaskNumaAllActive = 0;
kordo_bitmask_t NUMAManager::_bitmaskNumaAnyActive = 0;
std::atomic<bool> NUMAManager::_trackingEnabled(false);
ConfigVariable<std::string> NUMAManager::_trackingMode("numa.tracking");
ConfigVariable<bool> NUMAManager::_reportEnabled("numa.report");
ConfigVariable<bool> NUMAManager::_discoverPageSize("numa.discover_pagesize");
bool NUMAManager::_mustDiscoverRealPageSize = false;
int NUMAManager::_maxOSIndex = -1;
std::vector<int> NUMAManager::_logicalToOsIndex;

namespace {
	std::string numaNodes(size_t count)
	{
		return std::string("  Number of NUMA ") + ((count == 1) ? "node" : "nodes") + ": " + std::to_string(count);
	}
}

void NUMAManager::initialize()
{
	_trackingEnabled.store(false, std::memory_order_relaxed);

	// "on" tracks from the start, "auto" leaves the flag clear until enableTrackingIfAuto finds
	// the conditions met, and "off" keeps it clear. Any other text is fatal.
	const std::string mode = _trackingMode.getValue();
	if (mode == "on")
		_trackingEnabled.store(true, std::memory_order_relaxed);
	else if (mode != "auto" && mode != "off")
		FatalErrorHandler::fail("Invalid data tracking mode: ", mode);

	_bitmaskNumaAll = 0;
	_bitmaskNumaAllActive = 0;
	_bitmaskNumaAnyActive = 0;

	const size_t numNUMANodes = HardwareInfo::getMemoryPlaceCount(kordo_host_device);
	// Each node needs its own bit in the masks, which limits how many can be represented.
	FatalErrorHandler::failIf(numNUMANodes > 64, "We cannot support such a high number of NUMA nodes.");
	FatalErrorHandler::failIf(numNUMANodes == 0, "There must be at least one NUMA node.");
	_logicalToOsIndex.assign(numNUMANodes, -1);

	std::vector<size_t> ownedCPUs(numNUMANodes, 0);
	for (CPU *cpu : CPUManager::getCPUListReference()) {
		assert(cpu != nullptr);
		assert(cpu->getNumaNodeId() < numNUMANodes);
		if (cpu->isOwned())
			ownedCPUs[cpu->getNumaNodeId()]++;
	}

	size_t numAllActive = 0;
	size_t numAnyActive = 0;
	_maxOSIndex = -1;
	for (size_t i = 0; i < numNUMANodes; i++) {
		NUMAPlace *place = (NUMAPlace *) HardwareInfo::getMemoryPlace(kordo_host_device, (int) i);
		assert(place != nullptr);
		const int osIndex = place->getOsIndex();
		_logicalToOsIndex[i] = osIndex;
		// A node without an OS index stays out of all three masks, because pages cannot be bound
		// to it. A node with 4 local cores of which 3 are owned enters only the any-active mask
		// besides the full one; with all 4 owned it enters the all-active mask too.
		if (osIndex != -1) {
			BitManipulation::enableBit(&_bitmaskNumaAll, i);
			if (ownedCPUs[i] > 0) {
				BitManipulation::enableBit(&_bitmaskNumaAnyActive, i);
				numAnyActive++;
				if (place->getNumLocalCores() == ownedCPUs[i]) {
					BitManipulation::enableBit(&_bitmaskNumaAllActive, i);
					numAllActive++;
				}
			}
		}
		// The highest OS index later sizes the node mask given to libnuma. OS indices can have
		// holes: nodes 0 and 8 need 9 bits, not 2.
		if (osIndex > _maxOSIndex)
			_maxOSIndex = osIndex;
	}
	assert(_maxOSIndex != -1);

	// Page size discovery matters only where tracking can happen, which takes a mode other than
	// "off" and at least two nodes with owned CPUs. getRealPageSize reads this flag, so it must
	// not be called earlier.
	_mustDiscoverRealPageSize = _discoverPageSize.getValue() && (mode == "auto" || mode == "on") && numAnyActive > 1;

	if (_reportEnabled.getValue()) {
		FatalErrorHandler::print("---------- MANAGER NUMA REPORT ----------");
		FatalErrorHandler::print("NUMA_ALL:");
		FatalErrorHandler::print(numaNodes(numNUMANodes));
		FatalErrorHandler::print("  bitmask: ", (uint64_t) _bitmaskNumaAll);
		FatalErrorHandler::print("NUMA_ALL_ACTIVE:");
		FatalErrorHandler::print(numaNodes(numAllActive));
		FatalErrorHandler::print("  bitmask: ", (uint64_t) _bitmaskNumaAllActive);
		FatalErrorHandler::print("NUMA_ANY_ACTIVE:");
		FatalErrorHandler::print(numaNodes(numAnyActive));
		FatalErrorHandler::print("  bitmask: ", (uint64_t) _bitmaskNumaAnyActive);
	}
}

// Expects every recorded allocation to have been released through free by now.
void NUMAManager::shutdown()
{
	assert(_directory.empty());
	assert(_allocations.empty());
}

// Answers 1 under "off" although the masks are filled, so callers that test for more than one node
// also see tracking as pointless.
uint64_t NUMAManager::getNumValidNUMANodes()
{
	if (_trackingMode.getValue() == "off")
		return 1;
	return countEnabledBits(&_bitmaskNumaAnyActive);
}

// Counts every host memory place, including nodes without owned CPUs, unlike getNumValidNUMANodes.
uint64_t NUMAManager::getNumTrackedNUMANodes()
{
	if (_trackingMode.getValue() != "off" && DataAccessRegistration::supportsDataTracking()
		&& DataTrackingSupport::isNUMASchedulingEnabled())
		return HardwareInfo::getMemoryPlaceCount(kordo_host_device);
	return 1;
}

// The flag alone is not enough: even under "on", a single active node or a dependency system
// without data tracking makes this false.
bool NUMAManager::isTrackingEnabled()
{
	return _trackingEnabled.load(std::memory_order_relaxed) && getNumValidNUMANodes() > 1
		&& DataAccessRegistration::supportsDataTracking();
}

// Changes state as well as answering: under "auto", the first allocation that finds the conditions
// met switches tracking on, and nothing but initialize clears the flag again.
bool NUMAManager::enableTrackingIfAuto()
{
	if (isTrackingEnabled())
		return true;
	if (_trackingMode.getValue() == "auto" && getNumValidNUMANodes() > 1 && DataAccessRegistration::supportsDataTracking()) {
		// Release: orders initialisation before the first tracked path.
		_trackingEnabled.store(true, std::memory_order_release);
		return true;
	}
	return false;
}

void NUMAManager::setWildcard(kordo_bitmask_t *bitmask, kordo_bitmask_wildcard_t wildcard)
{
	switch (wildcard) {
		case NUMA_ALL:
			setAll(bitmask);
			return;
		case NUMA_ALL_ACTIVE:
			setAllActive(bitmask);
			return;
		case NUMA_ANY_ACTIVE:
			setAnyActive(bitmask);
			return;
	}
	// Reached only by a value outside the three cases, since each of them returns.
	FatalErrorHandler::warn("No valid wildcard provided. Bitmask is left unchangend.");
}

// Deals out nodes round-robin, lowest bit first, and refills copy from mask once it runs out. Mask
// 0b101 yields 0, 2, 0, 2 and so on. A non-zero mask therefore keeps copy non-zero between calls.
uint8_t NUMAManager::nextDomain(kordo_bitmask_t &copy, kordo_bitmask_t mask)
{
	assert(copy != 0);
	const int domain = BitManipulation::indexFirstEnabledBit(copy);
	BitManipulation::disableBit(&copy, (uint64_t) domain);
	if (copy == 0)
		copy = mask;
	return (uint8_t) domain;
}

// Both branches give memory that std::free releases, which is what free and freeTracked rely on
// for pointers with no record. Requests of a page or more start on a page boundary.
void *NUMAManager::allocUntracked(size_t size, size_t pageSize)
{
	void *ptr = nullptr;
	if (size < pageSize) {
		ptr = std::malloc(size);
	} else {
		int rc = posix_memalign(&ptr, pageSize, size);
		FatalErrorHandler::failIf(rc != 0);
	}
	FatalErrorHandler::failIf(ptr == nullptr, "Couldn't allocate memory.");
	return ptr;
}

void *NUMAManager::alloc(size_t size, const kordo_bitmask_t *bitmask, size_t blockSize)
{
	size_t pageSize = HardwareInfo::getPageSize();
	assert(pageSize > 0);

	if (!enableTrackingIfAuto())
		return allocUntracked(size, pageSize);
	return allocTracked(size, bitmask, blockSize);
}

void *NUMAManager::allocTracked(size_t size, const kordo_bitmask_t *bitmask, size_t blockSize)
{
	size_t pageSize = HardwareInfo::getPageSize();
	assert(pageSize > 0);

#ifdef KORDO_DEBUG_BUILD
	const size_t realPageSize = getRealPageSize();
	assert(realPageSize != 0);

	// Less than a page cannot be spread over nodes. It is left unrecorded on purpose: freeTracked
	// finds no entry and hands the pointer to std::free.
	if (size < pageSize) {
		void *ptr = std::malloc(size);
		FatalErrorHandler::failIf(ptr == nullptr, "Couldn't allocate memory.");
		return ptr;
	}

	assert(bitmask != nullptr && *bitmask != 0);
	assert(blockSize > 0);
	// A page lives on one node only, so blocks are rounded up to whole pages, using the real page
	// size when the request exceeds it. With 2 MiB pages, an 8 MiB request in 3 MiB blocks becomes
	// two blocks of 4 MiB.
	if (realPageSize < size)
		pageSize = realPageSize;
	if (blockSize % pageSize != 0)
		blockSize = (blockSize / pageSize + 1) * pageSize;

	// The mapping only reserves addresses. Physical pages are chosen at first touch, so the
	// placement policy set below still takes effect; touching the memory before that would fix its
	// pages elsewhere.
	void *start = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_NONBLOCK, -1, 0);
	FatalErrorHandler::failIf(start == MAP_FAILED, "Couldn't allocate memory.");

	{
		std::lock_guard<SpinLock> guard(_allocationsLock);
		_allocations[start] = size;
	}

	struct bitmask *nodeMask = numa_bitmask_alloc((unsigned) (_maxOSIndex + 1));
	kordo_bitmask_t copy = *bitmask;
	// The last block may be shorter: 10 pages in blocks of 4 give lengths of 4, 4 and 2 pages.
	for (size_t offset = 0; offset < size; offset += blockSize) {
		const uint8_t domain = nextDomain(copy, *bitmask);
		const size_t length = std::min(blockSize, size - offset);
		const int osIndex = _logicalToOsIndex[domain];
		assert(osIndex != -1);
		numa_bitmask_clearall(nodeMask);
		numa_bitmask_setbit(nodeMask, (unsigned) osIndex);
		assert(numa_bitmask_isbitset(nodeMask, (unsigned) osIndex));
		void *block = (char *) start + offset;
		// Interleaving over a mask with a single bit puts all pages of the block on that one node.
		numa_interleave_memory(block, length, nodeMask);
		// Locked per block rather than around the loop, so that readers of other allocations can
		// get in between.
		_lock.writeLock();
		_directory[block] = DirectoryInfo{length, domain};
		_lock.writeUnlock();
	}
	numa_bitmask_free(nodeMask);

	checkAllocationCorrectness(start, size, bitmask, blockSize);
	return start;
#else
	(void) bitmask;
	(void) blockSize;
	assert(false && "tracked NUMA allocation in a build without the NUMA library");
	return allocUntracked(size, pageSize);
#endif
}

void *NUMAManager::allocSentinels(size_t size, const kordo_bitmask_t *bitmask, size_t blockSize)
{
	assert(size > 0);
	size_t pageSize = HardwareInfo::getPageSize();

	if (!enableTrackingIfAuto())
		return allocUntracked(size, pageSize);
	return allocSentinelsTracked(size, bitmask, blockSize);
}

// Records blocks and home nodes as allocTracked does, but sets no placement policy, so the
// directory's nodes say nothing about where the pages really are. The block size is used as given,
// without rounding to pages, and even an allocation smaller than a page is recorded.
void *NUMAManager::allocSentinelsTracked(size_t size, const kordo_bitmask_t *bitmask, size_t blockSize)
{
	assert(size > 0);
	size_t pageSize = HardwareInfo::getPageSize();

	assert(bitmask != nullptr && *bitmask != 0);
	assert(blockSize > 0);
	const size_t realPageSize = getRealPageSize();
	assert(realPageSize != 0);
	// freeTracked repeats this choice from the recorded size to tell malloc memory from mapped
	// memory. The two must stay in step, or a pointer would be released by the wrong call.
	pageSize = (realPageSize < size) ? realPageSize : pageSize;

	void *start;
	if (size < pageSize) {
		start = std::malloc(size);
		FatalErrorHandler::failIf(start == nullptr, "Couldn't allocate memory.");
	} else {
		start = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_NONBLOCK, -1, 0);
		FatalErrorHandler::failIf(start == MAP_FAILED, "Couldn't allocate memory.");
	}

	{
		std::lock_guard<SpinLock> guard(_allocationsLock);
		_allocations[start] = size;
	}

	kordo_bitmask_t copy = *bitmask;
	for (size_t offset = 0; offset < size; offset += blockSize) {
		const uint8_t domain = nextDomain(copy, *bitmask);
		const size_t length = std::min(blockSize, size - offset);
		_lock.writeLock();
		_directory[(char *) start + offset] = DirectoryInfo{length, domain};
		_lock.writeUnlock();
	}
	return start;
}

void NUMAManager::free(void *ptr)
{
	if (!isTrackingEnabled()) {
		std::free(ptr);
		return;
	}
	freeTracked(ptr);
}

void NUMAManager::freeTracked(void *ptr)
{
	size_t size = 0;
	bool tracked = false;
	{
		std::lock_guard<SpinLock> guard(_allocationsLock);
		auto it = _allocations.find(ptr);
		if (it != _allocations.end()) {
			size = (size_t) it->second;
			_allocations.erase(it);
			tracked = true;
		}
	}
	if (!tracked) {
		// Untracked or small unrecorded memory.
		std::free(ptr);
		return;
	}

	// The records go before the memory does. Once unmapped, the same addresses may be given to
	// another thread, whose new entries this erase would otherwise remove.
	_lock.writeLock();
	auto first = _directory.find(ptr);
	assert(first != _directory.end());
	// The first key at or past the end belongs to another allocation, so the half-open range
	// covers exactly this one's blocks: start 1000 with size 300 erases keys from 1000 up to but
	// not including 1300.
	auto last = _directory.lower_bound((char *) ptr + size);
	_directory.erase(first, last);
	_lock.writeUnlock();

	const size_t realPageSize = getRealPageSize();
	// With 4 KiB system pages and 2 MiB real pages, a 64 KiB allocation is compared with 4 KiB and
	// unmapped, while a recorded one of 100 bytes goes to std::free.
	const size_t pageSize = (realPageSize < size) ? realPageSize : HardwareInfo::getPageSize();
	if (size >= pageSize) {
		int rc = munmap(ptr, size);
		assert(rc == 0);
		(void) rc;
	} else {
		std::free(ptr);
	}
}

// Returns (length, home node) pairs in address order. start must be the exact pointer an
// allocation returned; an address inside one, or unrecorded memory, gives an empty list.
std::vector<std::pair<size_t, uint8_t>> NUMAManager::getDirectoryBlocks(void *start)
{
	size_t size = 0;
	{
		std::lock_guard<SpinLock> guard(_allocationsLock);
		auto it = _allocations.find(start);
		if (it == _allocations.end())
			return {};
		size = (size_t) it->second;
	}

	std::vector<std::pair<size_t, uint8_t>> blocks;
	_lock.readLock();
	auto last = _directory.lower_bound((char *) start + size);
	// The test against end() also covers a start that left the directory between the two locks:
	// find then returns end() and the list stays empty.
	for (auto it = _directory.find(start); it != _directory.end() && it != last; ++it)
		blocks.emplace_back(it->second._size, it->second._homeNode);
	_lock.readUnlock();
	return blocks;
}

// Each static is computed once, on first use, and C++ makes that initialisation thread-safe. The
// size thus stays the same from allocation to free, which freeTracked needs.
size_t NUMAManager::getRealPageSize()
{
	if (_mustDiscoverRealPageSize) {
		static const size_t realPageSize = discoverRealPageSize();
		return realPageSize;
	}
	static const size_t systemPageSize = HardwareInfo::getPageSize();
	return systemPageSize;
}

size_t NUMAManager::discoverRealPageSize()
{
	size_t size = 0;
	std::ifstream enabled(SystemRoot::path("/sys/kernel/mm/transparent_hugepage/enabled"));
	if (enabled.is_open()) {
		std::string line;
		std::getline(enabled, line);
		// The kernel puts the selected mode in brackets. "[always] madvise never" has them at 0
		// and 7, so the six characters from 1 read "always"; in other modes huge pages are not the
		// default for a plain mapping.
		const size_t open = line.find('[');
		const size_t close = line.find(']');
		if (open != std::string::npos && close != std::string::npos && close > open
			&& line.substr(open + 1, close - open - 1) == "always") {
			std::ifstream pmdSize(SystemRoot::path("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size"));
			if (pmdSize.is_open()) {
				if (!(pmdSize >> size))
					size = 0;
			} else {
				// Fallback when the size in bytes is not exposed directly. "Hugepagesize: 2048 kB"
				// yields the text between colon and unit, without spaces, and 2048 * 1024 =
				// 2097152 bytes.
				std::ifstream meminfo(SystemRoot::path("/proc/meminfo"));
				std::string entry;
				while (meminfo.is_open() && std::getline(meminfo, entry)) {
					if (entry.find("Hugepagesize") == std::string::npos)
						continue;
					const size_t colon = entry.find(':');
					const size_t kb = entry.find("kB");
					if (colon == std::string::npos || kb == std::string::npos || kb < colon)
						continue;
					std::string number;
					for (char c : entry.substr(colon + 1, kb - colon - 1)) {
						if (c != ' ')
							number += c;
					}
					char *end = nullptr;
					const unsigned long long value = std::strtoull(number.c_str(), &end, 0);
					// An unmoved end pointer means that no number was read, and size keeps its
					// value.
					if (end != number.c_str())
						size = (size_t) value * 1024;
				}
			}
		}
	}

	// Zero stands for each earlier miss: an unreadable file, a mode other than "always" or a
	// number that did not parse. Callers divide by the result, so it must be positive.
	if (size == 0) {
		size = HardwareInfo::getPageSize();
		FatalErrorHandler::warn("Could not determine whether THP is enabled. Using default pagesize.");
	}
	assert(size > 0);
	return size;
}

// Compares the node each page landed on with the one the block distribution intended. It needs the
// same mask and the already rounded block size of the allocation; a mismatch only warns.
void NUMAManager::checkAllocationCorrectness(void *start, size_t size, const kordo_bitmask_t *bitmask, size_t blockSize)
{
#ifdef KORDO_DEBUG_BUILD
	const size_t page = getRealPageSize();
	assert(page > 0);
	const size_t numPages = (size + page - 1) / page;
	assert(numPages > 0);

	void **pages = (void **) MemoryAllocator::alloc(numPages * sizeof(void *));
	int *status = (int *) MemoryAllocator::alloc(numPages * sizeof(int));

	size_t recorded = 0;
	// Each page is written once, because an untouched page has no node yet and would report a
	// negative status. The mapping is new and zero-filled, so writing a zero alters no content.
	for (size_t offset = 0; offset < size; offset += page) {
		char *address = (char *) start + offset;
		*address = 0;
		pages[recorded++] = address;
	}
	assert(recorded == numPages);

	// With a null node list, move_pages moves nothing and only reports the current node of each
	// page in status.
	long rc = move_pages(0, (unsigned long) numPages, pages, nullptr, status, 0);
	assert(rc == 0);
	(void) rc;

	// Replays the sequence of nextDomain calls made during allocation. With 4096-byte pages and
	// blocks of 8192, pages 0 and 1 are checked against the first node and pages 2 and 3 against
	// the next.
	kordo_bitmask_t copy = *bitmask;
	uint8_t domain = nextDomain(copy, *bitmask);
	size_t bytes = 0;
	for (size_t i = 0; i < numPages; i++) {
		if (bytes >= blockSize) {
			domain = nextDomain(copy, *bitmask);
			bytes = 0;
		}
		assert(status[i] >= 0);
		FatalErrorHandler::warnIf(status[i] != _logicalToOsIndex[domain], "Page is not where it should.");
		bytes += page;
	}

	// The sized interface needs the same byte counts here as in the two allocations above.
	MemoryAllocator::free(pages, numPages * sizeof(void *));
	MemoryAllocator::free(status, numPages * sizeof(int));
#else
	(void) start;
	(void) size;
	(void) bitmask;
	(void) blockSize;
#endif
}
