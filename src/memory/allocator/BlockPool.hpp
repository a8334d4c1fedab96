#ifndef KORDO_BLOCK_POOL_HPP
#define KORDO_BLOCK_POOL_HPP

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include <InstrumentMemory.hpp>

#include "lowlevel/SpinLock.hpp"

// The memory of the runtime's most frequent objects, task blocks and the
// dependency engine's access objects and bottom-map entries, kept warm for
// the next object of the same size on the same worker.
//
// Sizes are rounded up to whole cache lines (Granularity); a rounded size up
// to MaxBlockSize is a size class with a bin.  Blocks of a class are carved
// from chunks and never go back to jemalloc: a freed block waits in the
// freeing worker's cache, or in the shared depot, for the next allocation of
// its class.  Every block starts on a cache line, as MemoryAllocator's
// blocks of 32 bytes or more do.  Larger sizes are not handled here.
//
// Roles and structures, per class:
// - A cache (BlockPool::Cache) belongs to one worker thread, which alone
//   touches it, without atomics.  It holds two magazines, each a stack of at
//   most MagazineSize free blocks linked through their first word: loaded
//   (allocations pop, frees push) and spare (empty or full).
// - The depot, under the class's spin lock, holds full magazines that caches
//   give when both of theirs are full and take when both are empty, linked
//   through the second word of their top block, and loose blocks that
//   threads without a cache freed; MagazineSize loose blocks become a full
//   magazine, so that caches reuse them.
// - Chunks: a cache carves blocks from its current chunk when neither its
//   magazines nor the depot have one; threads without a cache carve from the
//   depot's chunk under the lock.  Every chunk stays on the chunk list for
//   the life of the process, so its blocks are always reachable.
//
// Each allocation and each release is bracketed by the instrumentation's
// memory hooks, as MemoryAllocator's are.
//
// A block moves between a cache and the depot only inside a full magazine,
// under the depot's lock, so a cache's operation costs a few instructions
// and one lock per MagazineSize blocks at worst.  Nothing is lost: a free
// block is always in exactly one cache magazine, depot magazine or loose
// list.  No ABA is possible: the depot's stacks are changed only under its
// lock.
class BlockPool {
public:
	//! Off under AddressSanitizer, which must see every block freed and
	//! reused to catch a use after the free.
#if defined(__SANITIZE_ADDRESS__)
	static constexpr bool Enabled = false;
#else
	static constexpr bool Enabled = true;
#endif

	static constexpr size_t Granularity = 64;
	static constexpr size_t MaxBlockSize = 2048;
	static constexpr size_t Classes = MaxBlockSize / Granularity;
	static constexpr size_t MagazineSize = 32;
	static constexpr size_t ChunkSize = 64 * 1024;

	//! One worker's free blocks; see the header comment.
	class Cache {
		friend class BlockPool;

		struct Magazine {
			void *_top;
			size_t _count;
		};

		struct Class {
			Magazine _loaded;
			Magazine _spare;
		};

		Class _classes[Classes];
		//! The unused end of the cache's current chunk.
		char *_chunkCursor;
		char *_chunkLimit;

	public:
		Cache();

		//! Gives every block to the depot; the cache may be used again.
		~Cache();

		Cache(const Cache &) = delete;
		Cache &operator=(const Cache &) = delete;

		//! Free blocks of the class of size held here (for tests).
		size_t countFree(size_t size) const;
	};

	BlockPool() = delete;

	//! Whether size has a class.
	static constexpr bool handles(size_t size)
	{
		return size > 0 && size <= MaxBlockSize;
	}

	//! The rounded size of a block of size bytes.
	static inline size_t blockSize(size_t size)
	{
		return (size + Granularity - 1) & ~(Granularity - 1);
	}

	//! A block of at least size bytes (handles(size)), on a cache line.
	//! cache: the calling worker's, or null on any other thread.  Never
	//! returns null: exhaustion is fatal, as in MemoryAllocator.
	static inline void *allocate(size_t size, Cache *cache)
	{
		assert(handles(size));
		Instrument::memoryAllocEnter();
		void *block;
		if (cache != nullptr) {
			Cache::Magazine &loaded = cache->_classes[classOf(size)]._loaded;
			if (loaded._count > 0) {
				block = loaded._top;
				loaded._top = next(block);
				loaded._count--;
			} else {
				block = refill(cache, classOf(size));
			}
		} else {
			block = allocateShared(classOf(size));
		}
		Instrument::memoryAllocExit();
		return block;
	}

	//! Gives back a block of allocate with the same size; cache as there.
	static inline void free(void *block, size_t size, Cache *cache)
	{
		assert(block != nullptr);
		assert(handles(size));
		assert(((uintptr_t) block & (Granularity - 1)) == 0);
		Instrument::memoryFreeEnter();
		if (cache != nullptr) {
			Cache::Magazine &loaded = cache->_classes[classOf(size)]._loaded;
			if (loaded._count < MagazineSize) {
				next(block) = loaded._top;
				loaded._top = block;
				loaded._count++;
			} else {
				overflow(cache, block, classOf(size));
			}
		} else {
			freeShared(block, classOf(size));
		}
		Instrument::memoryFreeExit();
	}

	//! The calling thread's cache, or null.  Initial-exec: one load, with no
	//! call into the dynamic linker.
	static inline Cache *getCurrentCache()
	{
		return _currentCache;
	}

	//! The calling thread only: makes cache (or none) the thread's cache.
	static inline void setCurrentCache(Cache *cache)
	{
		_currentCache = cache;
	}

	//! Free blocks of the class of size in the depot (full magazines and
	//! loose blocks), a snapshot for tests.
	static size_t countDepot(size_t size);

	//! Bytes of every chunk taken so far.
	static size_t getChunkBytes();

	//! Bytes of the blocks carved so far and not free in the depot: the
	//! bytes in use when no cache holds free blocks (no worker runs), for
	//! tests.
	static size_t getBytesInUse();

private:
	struct alignas(64) Depot {
		SpinLock _lock;
		//! Full magazines, linked through the second word of their top.
		//! Changed under the lock only; atomic so that a refill may look
		//! whether there is any before taking the lock.
		std::atomic<void *> _magazines{nullptr};
		size_t _numMagazines = 0;
		//! Blocks freed by threads without a cache, fewer than MagazineSize.
		void *_loose = nullptr;
		size_t _numLoose = 0;
	};

	static Depot _depots[Classes];

	//! Constant-initialised and defined here, so that no user needs a TLS
	//! wrapper; initial-exec, as the runtime library is opened at start-up.
	static inline thread_local Cache *_currentCache __attribute__((tls_model("initial-exec"))) = nullptr;

	static inline size_t classOf(size_t size)
	{
		return (size - 1) / Granularity;
	}

	static inline void *&next(void *block)
	{
		return ((void **) block)[0];
	}

	static inline void *&nextMagazine(void *top)
	{
		return ((void **) top)[1];
	}

	//! The loaded magazine of the class is empty: the spare, a magazine of
	//! the depot or the chunk gives a block.
	static void *refill(Cache *cache, size_t index);

	//! The loaded magazine is full: it becomes the spare, giving a full
	//! spare to the depot, and block starts a new one.
	static void overflow(Cache *cache, void *block, size_t index);

	static void *allocateShared(size_t index);
	static void freeShared(void *block, size_t index);

	//! Under the depot's lock when cursor is the depot's.
	static void *carve(char *&cursor, char *&limit, size_t index);

	//! Gives the depot a full magazine.
	static void giveMagazine(size_t index, void *top);
};

#endif // KORDO_BLOCK_POOL_HPP
