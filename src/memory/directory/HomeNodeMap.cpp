/*
 * Records, looks up and removes the home memory place of address regions. Each operation takes the
 * lock and walks the region once, with one callback for the parts that entries cover and one for
 * the gaps. insert accepts only gaps, while find and erase accept only covered parts; the other
 * case ends in a fatal error. Entries are created in insert and deleted in erase or the
 * destructor.
 */
#include <mutex>

#include "HomeNodeMap.hpp"
#include "dependencies/linear-regions/IntrusiveLinearRegionMapImplementation.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"

// Takes no lock, so no other thread may still be using the map.
HomeNodeMap::~HomeNodeMap()
{
	deleteAll([](HomeMapEntry *entry) { MemoryAllocator::deleteObject(entry); });
}

void HomeNodeMap::insert(const DataAccessRegion &region, const MemoryPlace *homeNode)
{
	assert(homeNode != nullptr);
	std::lock_guard<PaddedTicketSpinLock<int, 64>> guard(lock);
	processIntersectingAndMissing(
		region,
		[&](HomeNodeMap::iterator position) -> bool {
			FatalErrorHandler::fail("We do not support updating the home node ",
				"of a region. (Region: ", position->getAccessRegion(), ")");
			return false;
		},
		[&](const DataAccessRegion &missingRegion) -> bool {
			HomeMapEntry *entry = MemoryAllocator::newObject<HomeMapEntry>(missingRegion, homeNode);
			BaseType::insert(*entry);
			return true;
		});
}

HomeNodeMap::HomeNodesArray *HomeNodeMap::find(const DataAccessRegion &region)
{
	// Allocated before the lock is taken, which keeps this allocation out of the critical section.
	HomeNodesArray *result = new HomeNodesArray();
	std::lock_guard<PaddedTicketSpinLock<int, 64>> guard(lock);
	processIntersectingAndMissing(
		region,
		[&](HomeNodeMap::iterator position) -> bool {
			result->push_back(&(*position));
			return true;
		},
		[&](const DataAccessRegion &missingRegion) -> bool {
			FatalErrorHandler::fail("Asking the home node of an unknown ",
				"region: ", missingRegion);
			return false;
		});
	return result;
}

void HomeNodeMap::erase(const DataAccessRegion &region)
{
	std::lock_guard<PaddedTicketSpinLock<int, 64>> guard(lock);
	processIntersectingAndMissing(
		region,
		[&](HomeNodeMap::iterator position) -> bool {
			// The walk has moved past the entry: it may go.
			HomeMapEntry *entry = &(*position);
			// Unlinking must come before deletion: a safe_link hook asserts in its destructor that
			// it is no longer in a tree.
			BaseType::erase(*entry);
			MemoryAllocator::deleteObject(entry);
			return true;
		},
		[&](const DataAccessRegion &missingRegion) -> bool {
			FatalErrorHandler::fail("Trying to erase an unknown home node",
				" mapping for region: ", missingRegion);
			return false;
		});
}
