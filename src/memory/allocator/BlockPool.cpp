#include <atomic>
#include <mutex>
#include <new>

#include <kordo_je.h>

#include "BlockPool.hpp"
#include "lowlevel/FatalErrorHandler.hpp"

BlockPool::Depot BlockPool::_depots[BlockPool::Classes];

namespace {
	//! Every chunk, linked through its first word, under chunkLock.
	SpinLock chunkLock;
	void *chunks = nullptr;
	size_t chunkBytes = 0;

	//! Where threads without a cache carve, under sharedLock; taken before
	//! chunkLock, never inside a depot's lock.
	SpinLock sharedLock;
	char *sharedCursor = nullptr;
	char *sharedLimit = nullptr;

	//! Chunks start with a header of one cache line: the link.
	constexpr size_t ChunkHeader = BlockPool::Granularity;

	//! Bytes of every block carved.  Relaxed: a statistic; a block is carved
	//! once in its life, from fresh memory.
	std::atomic<size_t> carvedBytes(0);
}

BlockPool::Cache::Cache() :
	_chunkCursor(nullptr),
	_chunkLimit(nullptr)
{
	for (Class &bin : _classes) {
		bin._loaded = Magazine{nullptr, 0};
		bin._spare = Magazine{nullptr, 0};
	}
}

BlockPool::Cache::~Cache()
{
	for (size_t index = 0; index < Classes; index++) {
		for (Magazine *magazine : {&_classes[index]._loaded, &_classes[index]._spare}) {
			if (magazine->_count == MagazineSize) {
				giveMagazine(index, magazine->_top);
			} else {
				while (magazine->_count > 0) {
					void *block = magazine->_top;
					magazine->_top = next(block);
					magazine->_count--;
					freeShared(block, index);
				}
			}
			*magazine = Magazine{nullptr, 0};
		}
	}
	// The rest of the chunk is left: chunks are never returned.
	_chunkCursor = nullptr;
	_chunkLimit = nullptr;
}

size_t BlockPool::Cache::countFree(size_t size) const
{
	const Class &bin = _classes[classOf(size)];
	return bin._loaded._count + bin._spare._count;
}

void *BlockPool::carve(char *&cursor, char *&limit, size_t index)
{
	const size_t size = (index + 1) * Granularity;
	if (cursor == nullptr || (size_t) (limit - cursor) < size) {
		// Inside the caller's memory hooks: jemalloc directly, not through
		// MemoryAllocator, whose hooks would nest in them.
		char *chunk = (char *) kordo_je_mallocx(ChunkSize, KORDO_JE_MALLOCX_LG_ALIGN(6));
		FatalErrorHandler::failIf(chunk == nullptr, "kordo_je_mallocx failed to allocate memory");
		{
			std::lock_guard<SpinLock> guard(chunkLock);
			*(void **) chunk = chunks;
			chunks = chunk;
			chunkBytes += ChunkSize;
		}
		// The old chunk's rest, smaller than this block, stays unused.
		cursor = chunk + ChunkHeader;
		limit = chunk + ChunkSize;
	}
	void *block = cursor;
	cursor += size;
	carvedBytes.fetch_add(size, std::memory_order_relaxed);
	return block;
}

void BlockPool::giveMagazine(size_t index, void *top)
{
	Depot &depot = _depots[index];
	std::lock_guard<SpinLock> guard(depot._lock);
	nextMagazine(top) = depot._magazines.load(std::memory_order_relaxed);
	depot._magazines.store(top, std::memory_order_relaxed);
	depot._numMagazines++;
}

void *BlockPool::refill(Cache *cache, size_t index)
{
	Cache::Class &bin = cache->_classes[index];
	assert(bin._loaded._count == 0);

	if (bin._spare._count > 0) {
		assert(bin._spare._count == MagazineSize);
		bin._loaded = bin._spare;
		bin._spare = Cache::Magazine{nullptr, 0};
	} else {
		Depot &depot = _depots[index];
		void *top = nullptr;
		// Read first without the lock: while every block is live (a batch of
		// tasks not yet run) the depot is empty at every refill, and a
		// magazine given meanwhile is only taken by the next refill.
		if (depot._magazines.load(std::memory_order_relaxed) != nullptr) {
			std::lock_guard<SpinLock> guard(depot._lock);
			top = depot._magazines.load(std::memory_order_relaxed);
			if (top != nullptr) {
				depot._magazines.store(nextMagazine(top), std::memory_order_relaxed);
				depot._numMagazines--;
			}
		}
		if (top == nullptr)
			return carve(cache->_chunkCursor, cache->_chunkLimit, index);
		bin._loaded = Cache::Magazine{top, MagazineSize};
	}

	void *block = bin._loaded._top;
	bin._loaded._top = next(block);
	bin._loaded._count--;
	return block;
}

void BlockPool::overflow(Cache *cache, void *block, size_t index)
{
	Cache::Class &bin = cache->_classes[index];
	assert(bin._loaded._count == MagazineSize);

	if (bin._spare._count == MagazineSize)
		giveMagazine(index, bin._spare._top);
	assert(bin._spare._count == 0 || bin._spare._count == MagazineSize);
	bin._spare = bin._loaded;

	next(block) = nullptr;
	bin._loaded = Cache::Magazine{block, 1};
}

void *BlockPool::allocateShared(size_t index)
{
	Depot &depot = _depots[index];
	{
		std::lock_guard<SpinLock> guard(depot._lock);
		if (depot._numLoose == 0 && depot._magazines.load(std::memory_order_relaxed) != nullptr) {
			// A magazine becomes the loose blocks.
			depot._loose = depot._magazines.load(std::memory_order_relaxed);
			depot._magazines.store(nextMagazine(depot._loose), std::memory_order_relaxed);
			depot._numMagazines--;
			depot._numLoose = MagazineSize;
		}
		if (depot._numLoose > 0) {
			void *block = depot._loose;
			depot._loose = next(block);
			depot._numLoose--;
			return block;
		}
	}
	std::lock_guard<SpinLock> guard(sharedLock);
	return carve(sharedCursor, sharedLimit, index);
}

void BlockPool::freeShared(void *block, size_t index)
{
	Depot &depot = _depots[index];
	std::lock_guard<SpinLock> guard(depot._lock);
	next(block) = depot._loose;
	depot._loose = block;
	depot._numLoose++;
	if (depot._numLoose == MagazineSize) {
		nextMagazine(depot._loose) = depot._magazines.load(std::memory_order_relaxed);
		depot._magazines.store(depot._loose, std::memory_order_relaxed);
		depot._numMagazines++;
		depot._loose = nullptr;
		depot._numLoose = 0;
	}
}

size_t BlockPool::countDepot(size_t size)
{
	Depot &depot = _depots[classOf(size)];
	std::lock_guard<SpinLock> guard(depot._lock);
	return depot._numMagazines * MagazineSize + depot._numLoose;
}

size_t BlockPool::getBytesInUse()
{
	size_t free = 0;
	for (size_t index = 0; index < Classes; index++) {
		Depot &depot = _depots[index];
		std::lock_guard<SpinLock> guard(depot._lock);
		free += (depot._numMagazines * MagazineSize + depot._numLoose) * (index + 1) * Granularity;
	}
	return carvedBytes.load(std::memory_order_relaxed) - free;
}

size_t BlockPool::getChunkBytes()
{
	std::lock_guard<SpinLock> guard(chunkLock);
	return chunkBytes;
}
