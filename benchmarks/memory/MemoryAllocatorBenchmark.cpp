#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "memory/allocator/jemalloc/MemoryAllocator.hpp"

// One alloc/free pair per iteration: the thread-cache hot path.
static void BM_AllocFreePair(benchmark::State &state)
{
	const size_t size = (size_t) state.range(0);
	for (auto _ : state) {
		void *ptr = MemoryAllocator::alloc(size);
		benchmark::DoNotOptimize(ptr);
		MemoryAllocator::free(ptr, size);
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AllocFreePair)->Arg(8)->Arg(16)->Arg(31)->Arg(32)->Arg(64)->Arg(256)->Arg(4096);

// The aligned path for sizes that alloc would serve plainly.
static void BM_AllocAlignedFreePair(benchmark::State &state)
{
	const size_t size = (size_t) state.range(0);
	for (auto _ : state) {
		void *ptr = MemoryAllocator::allocAligned(size);
		benchmark::DoNotOptimize(ptr);
		MemoryAllocator::freeAligned(ptr, size);
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AllocAlignedFreePair)->Arg(8)->Arg(16)->Arg(31)->Arg(32)->Arg(64);

// Batches of 256 live blocks, which overflow the thread cache's hot slots.
static void BM_AllocFreeBatch(benchmark::State &state)
{
	constexpr size_t Batch = 256;
	const size_t size = (size_t) state.range(0);
	std::vector<void *> blocks(Batch);
	for (auto _ : state) {
		for (void *&block : blocks)
			block = MemoryAllocator::alloc(size);
		benchmark::DoNotOptimize(blocks.data());
		for (void *block : blocks)
			MemoryAllocator::free(block, size);
	}
	state.SetItemsProcessed(state.iterations() * Batch);
}
BENCHMARK(BM_AllocFreeBatch)->Arg(16)->Arg(31)->Arg(32)->Arg(256);
