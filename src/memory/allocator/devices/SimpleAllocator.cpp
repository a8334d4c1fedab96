/*
 * Hands out address ranges from one range of device memory, keeping its records in two maps from
 * start address to size, one for free chunks and one for live ones. Both allocation calls walk the
 * free map from the lowest address, carve the request out of the first chunk that can hold it and
 * record it as live. free looks the size up in that record and joins the range with the free
 * chunks touching it. _remaining moves together with the maps, and the memory behind the addresses
 * is never read or written.
 */
#include <cassert>

#include "SimpleAllocator.hpp"

// Forgets all earlier chunks, so free no longer recognises pointers handed out before this call.
void SimpleAllocator::init(uint64_t base, uint64_t size)
{
	assert(size <= UINT32_MAX);
	_allocatedChunks.clear();
	_freeChunks.clear();
	_baseAddress = base;
	_capacity = size;
	_remaining = size;
	if (size > 0)
		_freeChunks[base] = (uint32_t) size;
}

SimpleAllocator::allocation_t SimpleAllocator::allocate(size_t size)
{
	if (!fitsIn32Bits(size))
		return allocation_t(nullptr, false);

	for (auto it = _freeChunks.begin(); it != _freeChunks.end(); ++it) {
		if (it->second < size)
			continue;
		const uint64_t start = it->first;
		const uint32_t chunkSize = it->second;
		// The map is keyed by start address, so taking the front of a chunk means removing its
		// entry and entering the rest: 30 bytes from (100, 80) leave (130, 50). The return below
		// keeps the loop from advancing the erased iterator.
		_freeChunks.erase(it);
		if (chunkSize > size)
			_freeChunks[start + size] = chunkSize - (uint32_t) size;
		_allocatedChunks[start] = (uint32_t) size;
		_remaining -= size;
		return allocation_t(toPointer(start), true);
	}
	return allocation_t(nullptr, false);
}

SimpleAllocator::allocation_t SimpleAllocator::alignedAllocate(size_t alignment, size_t size)
{
	assert(alignment > 0 && (alignment & (alignment - 1)) == 0);
	if (!fitsIn32Bits(size))
		return allocation_t(nullptr, false);

	for (auto it = _freeChunks.begin(); it != _freeChunks.end(); ++it) {
		const uint64_t chunk = it->first;
		const uint64_t chunkSize = it->second;
		// Rounds the start up to the alignment: chunk 100 with alignment 64 gives (100 + 63) & ~63
		// = 128. The 28 bytes skipped must fit in the chunk along with the request.
		const uint64_t target = (chunk + alignment - 1) & ~((uint64_t) alignment - 1);
		if (chunkSize < (target - chunk) + size)
			continue;
		if (target == chunk)
			_freeChunks.erase(it);
		else
			it->second = (uint32_t) (target - chunk);
		// Works from the copies taken above, because the entry may be erased or shortened by now.
		// For 50 bytes at 128 in chunk (100, 100), (100, 28) stays in front and (178, 22) is added
		// behind.
		if (chunk + chunkSize > target + size)
			_freeChunks[target + size] = (uint32_t) (chunk + chunkSize - (target + size));
		_allocatedChunks[target] = (uint32_t) size;
		_remaining -= size;
		return allocation_t(toPointer(target), true);
	}
	return allocation_t(nullptr, false);
}

size_t SimpleAllocator::free(void *pointer)
{
	const uint64_t address = toAddress(pointer);
	auto allocated = _allocatedChunks.find(address);
	if (allocated == _allocatedChunks.end())
		return 0;
	const uint32_t size = allocated->second;

	// Handled apart because the code below steps back from the end of the map, which is undefined
	// when it is empty.
	if (_freeChunks.empty()) {
		_allocatedChunks.erase(allocated);
		_freeChunks[address] = size;
		_remaining += size;
		return size;
	}

	auto next = _freeChunks.lower_bound(address);
	// A free chunk that starts at a live allocation: the records contradict
	// each other.  Nothing is touched, the allocation stays recorded.
	if (next != _freeChunks.end() && next->first == address)
		return 0;
	_allocatedChunks.erase(allocated);

	if (next == _freeChunks.end()) {
		auto last = std::prev(_freeChunks.end());
		if (last->first + last->second == address)
			last->second += size;
		else
			_freeChunks[address] = size;
	} else {
		uint64_t merged = size;
		bool rightMerge = false;
		// The right neighbour merges first, then the left. Freeing (100, 50) between free (60, 40)
		// and (150, 30) replaces the latter with (100, 80), then grows the former to (60, 120) and
		// drops the entry at 100.
		if (address + size == next->first) {
			merged = (uint64_t) size + next->second;
			_freeChunks.erase(next);
			_freeChunks[address] = (uint32_t) merged;
			rightMerge = true;
		}
		auto after = _freeChunks.lower_bound(address);
		if (after != _freeChunks.begin()) {
			auto previous = std::prev(after);
			if (previous->first + previous->second == address) {
				previous->second += (uint32_t) merged;
				if (rightMerge)
					_freeChunks.erase(address);
			} else if (!rightMerge) {
				_freeChunks[address] = size;
			}
		} else if (!rightMerge) {
			_freeChunks[address] = size;
		}
	}
	_remaining += size;
	return size;
}

uint64_t SimpleAllocator::getBasePointer(uint64_t address, size_t size) const
{
	if (_allocatedChunks.empty())
		return 0;
	auto it = _allocatedChunks.lower_bound(address);
	if (it != _allocatedChunks.end() && it->first == address && it->second >= size)
		return it->first;
	if (it == _allocatedChunks.begin())
		return 0;
	// An address inside a chunk sorts after its start, so only the chunk before can hold it. With
	// (100, 50) live, 30 bytes at 120 end at 150 and give 100; 31 bytes give 0.
	auto previous = std::prev(it);
	if (previous->first < address && previous->first + previous->second >= address + size)
		return previous->first;
	return 0;
}

void SimpleAllocator::canAllocate(const size_t *sizes, size_t numChunks, size_t *remainingSizes) const
{
	std::vector<bool> placed(numChunks, false);
	size_t left = numChunks;
	// Fills one free chunk at a time on paper. Free sizes 10 and 20 with requests 8, 15, 2 put 8
	// and 2 in the first and 15 in the second. Alignment padding is not counted.
	for (auto it = _freeChunks.begin(); it != _freeChunks.end() && left > 0; ++it) {
		uint64_t space = it->second;
		for (size_t i = 0; i < numChunks; i++) {
			if (!placed[i] && sizes[i] <= space) {
				space -= sizes[i];
				placed[i] = true;
				left--;
			}
		}
	}
	if (numChunks == 0 || left == 0) {
		if (numChunks > 0)
			remainingSizes[0] = 0;
		return;
	}
	size_t written = 0;
	for (size_t i = 0; i < numChunks; i++) {
		if (!placed[i])
			remainingSizes[written++] = sizes[i];
	}
	if (written < numChunks)
		remainingSizes[written] = 0;
}

void SimpleAllocator::getFreeChunksList(std::vector<std::pair<uint64_t, uint32_t>> &list) const
{
	for (const auto &chunk : _freeChunks)
		list.emplace_back(chunk.first, chunk.second);
}

void SimpleAllocator::printMap(std::ostream &stream) const
{
	uint64_t total = 0;
	stream << (const void *) this << " ALLOCATED CHUNKS" << std::endl;
	for (const auto &chunk : _allocatedChunks) {
		stream << chunk.first << " " << chunk.second << std::endl;
		total += chunk.second;
	}
	stream << "| total allocated bytes " << total << std::endl;
	total = 0;
	stream << (const void *) this << " FREE CHUNKS" << std::endl;
	for (const auto &chunk : _freeChunks) {
		stream << chunk.first << " " << chunk.second << std::endl;
		total += chunk.second;
	}
	stream << "| total free bytes " << total << std::endl;
}
