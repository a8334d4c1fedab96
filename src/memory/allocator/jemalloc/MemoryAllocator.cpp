#include "MemoryAllocator.hpp"

size_t MemoryAllocator::getMemoryUsage()
{
	// The control calls cannot fail for these names; their codes are not
	// examined.
	kordo_je_mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0);

	uint64_t epoch = 1;
	size_t epochLength = sizeof(epoch);
	kordo_je_mallctl("epoch", &epoch, &epochLength, &epoch, epochLength);

	size_t active = 0;
	size_t activeLength = sizeof(active);
	kordo_je_mallctl("stats.active", &active, &activeLength, nullptr, 0);
	return active;
}
