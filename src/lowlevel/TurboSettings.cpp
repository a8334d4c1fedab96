#include "TurboSettings.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"
#include "support/config/ConfigVariable.hpp"

void TurboSettings::initialize()
{
}

void TurboSettings::shutdown()
{
}

bool TurboSettings::isWarmupEnabled()
{
	// Built under the guard of function-local statics by the first caller.
	static ConfigVariable<bool> warmup("turbo.warmup");
	return warmup.getValue();
}

void TurboSettings::warmupPhase()
{
	const size_t size = 4096;
	void *block = MemoryAllocator::alloc(size);
	MemoryAllocator::free(block, size);
}
