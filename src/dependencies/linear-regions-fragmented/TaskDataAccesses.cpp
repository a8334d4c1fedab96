#include <cassert>

#include "TaskDataAccesses.hpp"
#include "memory/allocator/jemalloc/ObjectAllocator.hpp"

TaskDataAccesses::~TaskDataAccesses()
{
	assert(!hasBeenDeleted());
	assert(_removalBlockers == 0);

	// Most tasks hold nothing by now; nobody else reaches a task being
	// destroyed, so the maps are read without the lock.
	if (_accesses.empty() && _subaccessBottomMap.empty() && _accessFragments.empty() && _taskwaitFragments.empty()) {
		_flags[HAS_BEEN_DELETED_BIT] = true;
		return;
	}

	_lock.lock();

	// Objects still held here were discounted and merely left in place by
	// the removal steps; the destructor of each checks it.
	_accesses.deleteAll([](DataAccess *access) {
		ObjectAllocator<DataAccess>::deleteObject(access);
	});
	_subaccessBottomMap.deleteAll([](BottomMapEntry *entry) {
		ObjectAllocator<BottomMapEntry>::deleteObject(entry);
	});
	_accessFragments.deleteAll([](DataAccess *fragment) {
		ObjectAllocator<DataAccess>::deleteObject(fragment);
	});
	_taskwaitFragments.deleteAll([](DataAccess *fragment) {
		ObjectAllocator<DataAccess>::deleteObject(fragment);
	});

	_flags[HAS_BEEN_DELETED_BIT] = true;
	_lock.unlock();
}
