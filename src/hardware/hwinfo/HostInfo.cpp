/*
 * Builds the runtime's picture of the host's CPUs, caches and NUMA domains from an hwloc topology.
 * The constructor walks the processing units in logical order and creates a cache or NUMA place
 * when the first unit under it turns up. It then fills the domains no unit claimed, reads line,
 * page and memory sizes, links CPUs with places and stores the distances. The place lists are
 * indexed by logical index, and the linking step needs them free of null entries. The destructor
 * frees all of it, with the one address space the places share.
 */
#include <cassert>
#include <cstring>
#include <limits>

#include <unistd.h>

#include "HostInfo.hpp"
#include "Hwloc.hpp"
#include "TopologySource.hpp"
#include "dependencies/DataTrackingSupport.hpp"
#include "hardware/cache/L2Cache.hpp"
#include "hardware/cache/L3Cache.hpp"
#include "hardware/device/HostAccelerator.hpp"
#include "hardware/places/AddressSpace.hpp"
#include "hardware/places/CPU.hpp"
#include "hardware/places/NUMAPlace.hpp"
#include "lowlevel/FatalErrorHandler.hpp"

namespace {
	//! The memory child of the unit's nearest ancestor with memory children
	//! whose OS index is in the unit's node set; the last one walked, with a
	//! warning, when none is.
	Hwloc::obj_t findNUMANode(Hwloc::obj_t pu)
	{
		// hwloc 2 keeps NUMA nodes off the parent chain, as memory children of some ancestor, so
		// the climb stops at the first object that has such children.
		Hwloc::obj_t ancestor = pu->parent;
		while (ancestor != nullptr && ancestor->memory_arity == 0)
			ancestor = ancestor->parent;
		assert(ancestor != nullptr);

		Hwloc::obj_t last = nullptr;
		for (Hwloc::obj_t child = ancestor->memory_first_child; child != nullptr; child = child->next_sibling) {
			last = child;
			// Node sets are indexed by OS index, so the logical index would test the wrong bit.
			if (Hwloc::objTypeIsMemory(child->type) && Hwloc::bitmapIsSet(pu->nodeset, child->os_index))
				return child;
		}
		FatalErrorHandler::warn("Cannot find NUMA node of PU with OS index ", pu->os_index);
		return last;
	}
}

HostInfo::HostInfo() :
	DeviceInfo(),
	_computePlaces(),
	_memoryPlaces(),
	_l2Caches(),
	_l3Caches(),
	_cacheLineSize(64),
	_pageSize(0),
	_physicalMemorySize(0),
	_validMemoryPlaces(0),
	_numPhysicalPackages(0),
	_NUMADistances()
{
	_accelerators.push_back(new HostAccelerator());

	// The value is the version of the library found at run time; 0x20000 stands for 2.0.0, the
	// first with the memory children that findNUMANode walks.
	FatalErrorHandler::failIf(Hwloc::getApiVersion() < 0x20000, "hwloc headers are more recent than runtime library");

	Hwloc::topology_t topology;
	Hwloc::topologyInit(&topology);
	// Also the CPUs outside the process's set: the CPU manager numbers them.
	Hwloc::topologySetFlags(topology, HWLOC_TOPOLOGY_FLAG_INCLUDE_DISALLOWED);
	// The flags and the source belong between init and load, since the load is the step that acts
	// on them.
	TopologySource::apply(topology);
	FatalErrorHandler::failIf(Hwloc::topologyLoad(topology) != 0, "Could not load the hardware topology");

	AddressSpace *addressSpace = new AddressSpace();

	const int packageDepth = Hwloc::getTypeDepth(topology, HWLOC_OBJ_PACKAGE);
	_numPhysicalPackages = (packageDepth == HWLOC_TYPE_DEPTH_UNKNOWN) ? 0 : Hwloc::getNbobjsByDepth(topology, packageDepth);

	size_t numNUMANodes = (size_t) Hwloc::getNbobjsByType(topology, HWLOC_OBJ_NUMANODE);
	// When no node is reported, one place with index 0 stands for the whole host and numNUMANodes
	// becomes 1, so the later sizes still hold. Otherwise the slots stay null until a unit claims
	// them.
	const bool noNUMANodes = (numNUMANodes == 0);
	if (noNUMANodes) {
		numNUMANodes = 1;
		_memoryPlaces.push_back(new NUMAPlace(0, 0, addressSpace));
		_validMemoryPlaces = 1;
	} else {
		_memoryPlaces.assign(numNUMANodes, nullptr);
	}

	const size_t numPUs = (size_t) Hwloc::getNbobjsByType(topology, HWLOC_OBJ_PU);
	const size_t numCores = (size_t) Hwloc::getNbobjsByType(topology, HWLOC_OBJ_CORE);
	_computePlaces.assign(numPUs, nullptr);

	for (size_t i = 0; i < numPUs; i++) {
		Hwloc::obj_t pu = Hwloc::getObjByType(topology, HWLOC_OBJ_PU, (unsigned) i);
		assert(pu != nullptr);

		Hwloc::obj_t numaNode = noNUMANodes ? nullptr : findNUMANode(pu);

		L3Cache *l3Cache = nullptr;
		Hwloc::obj_t l3 = Hwloc::getAncestorObjByType(topology, HWLOC_OBJ_L3CACHE, pu);
		// Only a unified cache of depth 3 counts; failing that, l3Cache stays null and is passed
		// on as null to the L2 and the CPU.
		if (l3 != nullptr && l3->attr->cache.type == HWLOC_OBJ_CACHE_UNIFIED && l3->attr->cache.depth == 3) {
			const size_t id = l3->logical_index;
			// Units come in logical order, so an unseen cache has the next free index. With 8
			// units under 2 caches, unit 0 creates cache 0, units 1 to 3 reuse it and unit 4
			// creates cache 1.
			if (id < _l3Caches.size()) {
				l3Cache = _l3Caches[id];
			} else {
				assert(id == _l3Caches.size());
				const char *inclusive = Hwloc::objGetInfoByName(l3, "Inclusive");
				l3Cache = new L3Cache((int) id, (size_t) l3->attr->cache.size, (size_t) l3->attr->cache.linesize,
					inclusive != nullptr && std::strcmp(inclusive, "1") == 0);
				_l3Caches.push_back(l3Cache);
			}
		}

		// Comes after the L3 lookup because a new L2Cache is given its L3.
		L2Cache *l2Cache = nullptr;
		Hwloc::obj_t l2 = Hwloc::getAncestorObjByType(topology, HWLOC_OBJ_L2CACHE, pu);
		if (l2 != nullptr) {
			const size_t id = l2->logical_index;
			if (id < _l2Caches.size()) {
				l2Cache = _l2Caches[id];
			} else {
				assert(id == _l2Caches.size());
				l2Cache = new L2Cache((int) id, l3Cache, (size_t) l2->attr->cache.size, (size_t) l2->attr->cache.linesize);
				_l2Caches.push_back(l2Cache);
			}
		}

		// A tenth of the L3 size is passed on; the 32 MiB assumed without an L3 give 3355443
		// bytes.
		const uint64_t l3Size = (l3Cache != nullptr) ? (uint64_t) l3Cache->getCacheSize() : (uint64_t) 32 * 1024 * 1024;
		DataTrackingSupport::setShouldEnableIS((uint64_t) ((double) l3Size * 0.1));

		size_t numaIndex = 0;
		if (!noNUMANodes) {
			// The slot is the logical index and the OS index is kept beside it: if the OS numbers
			// its nodes 0 and 2, the second has slot 1 and OS index 2.
			numaIndex = numaNode->logical_index;
			assert(numaIndex < _memoryPlaces.size());
			if (_memoryPlaces[numaIndex] == nullptr) {
				_memoryPlaces[numaIndex] = new NUMAPlace((int) numaIndex, (int) numaNode->os_index, addressSpace);
				_validMemoryPlaces++;
			}
		}

		Hwloc::obj_t core = pu->parent;
		assert(core != nullptr);
		FatalErrorHandler::failIf(core->type != HWLOC_OBJ_CORE,
			"The parent HWLOC object of a PU should be a CORE.\nThis issue could be related to a missing system directory (e.g. /sys)");

		// The first hardware thread of every core comes first.
		const size_t logicalIndex = (size_t) pu->sibling_rank * numCores + core->logical_index;
		// With 4 cores of 2 threads, the second thread of core 2 gets 1 * 4 + 2 = 6. The indices
		// fill 0 to numPUs - 1 without gaps when all cores have the same number of threads.
		assert(logicalIndex < numPUs);

		CPU *cpu = new CPU(pu->os_index, logicalIndex, numaIndex, l2Cache, l3Cache);
		((NUMAPlace *) _memoryPlaces[numaIndex])->increaseNumLocalCores();
		assert(_computePlaces[logicalIndex] == nullptr);
		_computePlaces[logicalIndex] = cpu;
	}

	assert(_validMemoryPlaces <= numNUMANodes);
	// Domains no unit was matched to get a place with OS index -1 and are not counted in
	// _validMemoryPlaces. Without them the linking loop below would call through a null pointer.
	for (size_t i = 0; i < _memoryPlaces.size(); i++) {
		if (_memoryPlaces[i] == nullptr)
			_memoryPlaces[i] = new NUMAPlace((int) i, -1, addressSpace);
	}

	Hwloc::obj_t lineCache = Hwloc::getObjByType(topology, HWLOC_OBJ_L3CACHE, 0);
	if (lineCache == nullptr)
		lineCache = Hwloc::getObjByType(topology, HWLOC_OBJ_L1CACHE, 0);
	// A line size of 0 means hwloc does not know it, so it is treated like a missing cache.
	if (lineCache == nullptr || lineCache->attr->cache.linesize == 0) {
		_cacheLineSize = 64;
	} else {
		_cacheLineSize = lineCache->attr->cache.linesize;
		FatalErrorHandler::warnIf(_cacheLineSize != 64,
			"Cacheline size of host (", _cacheLineSize, ") does not match ",
			"the configured size (", 64, "). Performance may be sub-optimal");
	}

	_pageSize = (size_t) sysconf(_SC_PAGESIZE);
	const uint64_t physicalPages = (uint64_t) sysconf(_SC_PHYS_PAGES);
	// A host whose memory does not fit in the machine word reports the
	// largest size the word holds.
	const uint64_t maxPages = (uint64_t) std::numeric_limits<size_t>::max() / _pageSize;
	// The comparison is made in pages so that the product cannot overflow: with a 32-bit size_t
	// and 4096-byte pages maxPages is 1048575, and a host of 1048576 pages gets the cap.
	_physicalMemorySize = (physicalPages > maxPages) ? std::numeric_limits<size_t>::max() : (size_t) (physicalPages * _pageSize);

	for (MemoryPlace *memoryPlace : _memoryPlaces) {
		NUMAPlace *numaPlace = (NUMAPlace *) memoryPlace;
		// Each CPU is linked with all places, not just the one of its own domain.
		for (ComputePlace *cpu : _computePlaces) {
			numaPlace->addComputePlace(cpu);
			cpu->addMemoryPlace(numaPlace);
			cpu->getDependencyData().initBytesInNUMA(numNUMANodes);
		}
	}

	_NUMADistances.assign(numNUMANodes * numNUMANodes, 0);
	if (numNUMANodes > 1) {
		unsigned count = 1;
		Hwloc::distances_t *distances = nullptr;
		// count goes in as room for one matrix and comes back as the number found, so a successful
		// call that finds none also takes the uniform fallback.
		if (Hwloc::distancesGet(topology, &count, &distances, HWLOC_DISTANCES_KIND_FROM_OS, 0) == 0 && count > 0) {
			assert(distances->nbobjs == numNUMANodes);
			for (unsigned i = 0; i < distances->nbobjs; i++) {
				// Starting at i is enough because one call yields both directions. With 2 domains,
				// the pair 0 and 1 fills entry 0 * 2 + 1 = 1 and entry 1 * 2 + 0 = 2.
				for (unsigned j = i; j < distances->nbobjs; j++) {
					Hwloc::obj_t from = distances->objs[i];
					Hwloc::obj_t to = distances->objs[j];
					assert(from->type == HWLOC_OBJ_NUMANODE && to->type == HWLOC_OBJ_NUMANODE);
					hwloc_uint64_t fromTo = 0, toFrom = 0;
					Hwloc::distancesObjPairValues(distances, from, to, &fromTo, &toFrom);
					_NUMADistances[from->logical_index * numNUMANodes + to->logical_index] = fromTo;
					_NUMADistances[to->logical_index * numNUMANodes + from->logical_index] = toFrom;
				}
			}
			Hwloc::distancesRelease(topology, distances);
		} else {
			// Without a matrix every remote domain is equally far: readers
			// divide by these distances.
			for (size_t i = 0; i < numNUMANodes; i++) {
				// Two domains give the rows 10, 20 and 20, 10.
				for (size_t j = 0; j < numNUMANodes; j++)
					_NUMADistances[i * numNUMANodes + j] = (i == j) ? _uniformLocalDistance : _uniformRemoteDistance;
			}
		}
	}

	// Frees the hwloc objects too, so no obj_t may be kept beyond this point.
	Hwloc::topologyDestroy(topology);
	_deviceInitialized = true;
}

HostInfo::~HostInfo()
{
	assert(!_memoryPlaces.empty());
	// Fetched before the places are deleted, as it is reached through the first of them. The
	// constructor leaves at least one place, so index 0 exists.
	AddressSpace *addressSpace = _memoryPlaces[0]->getAddressSpace();
	assert(addressSpace != nullptr);
	for (MemoryPlace *memoryPlace : _memoryPlaces)
		delete memoryPlace;
	delete addressSpace;
	for (Accelerator *accelerator : _accelerators) {
		assert(accelerator != nullptr);
		delete accelerator;
	}
	for (L2Cache *cache : _l2Caches)
		delete cache;
	for (L3Cache *cache : _l3Caches)
		delete cache;
	for (ComputePlace *cpu : _computePlaces)
		delete cpu;
}
