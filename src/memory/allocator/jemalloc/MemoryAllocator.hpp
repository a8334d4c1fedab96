#ifndef KORDO_MEMORY_ALLOCATOR_HPP
#define KORDO_MEMORY_ALLOCATOR_HPP

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include <InstrumentMemory.hpp>
#include <kordo_je.h>

#include "lowlevel/FatalErrorHandler.hpp"

//! Every runtime object and container takes its memory from here, over the
//! prefixed jemalloc.  The interface is sized: a block is identified by its
//! (pointer, size) pair for its whole life, and the size selects the free
//! path.  Requests of 32 bytes or more are 64-byte aligned.  Usable from any
//! thread at any time, also before initialize and after shutdown.
class MemoryAllocator {
public:
	//! The jemalloc flag word that asks for nothing special.
	static constexpr int MALLOCX_NONE = 0;
	static constexpr size_t CacheLineSize = 64;

private:
	static constexpr int MALLOCX_CACHE_ALIGNED = KORDO_JE_MALLOCX_LG_ALIGN(6);
	static constexpr size_t LargestUnalignedSize = 31;

public:
	MemoryAllocator() = delete;

	static inline void initialize()
	{
	}

	static inline void shutdown()
	{
	}

	//! Never returns null: exhaustion is fatal.
	static inline void *alloc(size_t size)
	{
		assert(size > 0 && "size > 0");
		if (size > LargestUnalignedSize)
			return allocAligned(size);

		Instrument::memoryAllocEnter();
		void *ptr = kordo_je_mallocx(size, MALLOCX_NONE);
		Instrument::memoryAllocExit();

		FatalErrorHandler::failIf(ptr == nullptr, "kordo_je_mallocx failed to allocate memory");
		return ptr;
	}

	//! 64-byte aligned, whatever the size; pairs with freeAligned.
	static inline void *allocAligned(size_t size)
	{
		assert(size > 0 && "size > 0");

		Instrument::memoryAllocEnter();
		void *ptr = kordo_je_mallocx(size, MALLOCX_CACHE_ALIGNED);
		Instrument::memoryAllocExit();

		FatalErrorHandler::failIf(ptr == nullptr, "kordo_je_mallocx failed to allocate memory");
		FatalErrorHandler::failIf((reinterpret_cast<uintptr_t>(ptr) & (CacheLineSize - 1)) != 0,
			"kordo_je_mallocx failed to allocate cache aligned memory");
		return ptr;
	}

	//! size must be the size given to alloc.
	static inline void free(void *ptr, size_t size)
	{
		assert(size > 0 && "size > 0");
		if (size > LargestUnalignedSize) {
			freeAligned(ptr, size);
			return;
		}

		Instrument::memoryFreeEnter();
		kordo_je_sdallocx(ptr, size, MALLOCX_NONE);
		Instrument::memoryFreeExit();
	}

	//! size must be the size given to allocAligned.
	static inline void freeAligned(void *ptr, size_t size)
	{
		assert(size > 0 && "size > 0");

		Instrument::memoryFreeEnter();
		kordo_je_sdallocx(ptr, size, MALLOCX_CACHE_ALIGNED);
		Instrument::memoryFreeExit();
	}

	//! Destroy with deleteObject of the same T.
	template <typename T, typename... Args>
	static inline T *newObject(Args &&... args)
	{
		static_assert(alignof(T) <= CacheLineSize, "the allocator aligns to at most a cache line");
		void *ptr = alloc(sizeof(T));
		return new (ptr) T(std::forward<Args>(args)...);
	}

	//! ptr comes from newObject of the same T.
	template <typename T>
	static inline void deleteObject(T *ptr)
	{
		assert(ptr != nullptr && "ptr != nullptr");
		ptr->~T();
		free(ptr, sizeof(T));
	}

	static constexpr bool hasUsageStatistics()
	{
		return true;
	}

	//! Bytes in the allocator's active pages; a snapshot that counts the
	//! blocks cached by other threads as in use.
	static size_t getMemoryUsage();
};

//! Lets the standard containers draw from MemoryAllocator.  Stateless: any
//! two instances are interchangeable.  A node or buffer of 32 bytes or more
//! is therefore cache-line aligned.
template <typename T>
class TemplateAllocator {
	static_assert(alignof(T) <= MemoryAllocator::CacheLineSize, "the allocator aligns to at most a cache line");

public:
	using value_type = T;
	using pointer = T *;
	using size_type = size_t;

	template <typename U>
	struct rebind {
		using other = TemplateAllocator<U>;
	};

	TemplateAllocator() noexcept = default;

	template <typename U>
	TemplateAllocator(const TemplateAllocator<U> &) noexcept
	{
	}

	//! n > 0; never returns null.  The hint is ignored.
	inline pointer allocate(size_type n, const void * = nullptr)
	{
		return static_cast<pointer>(MemoryAllocator::alloc(n * sizeof(T)));
	}

	//! t and n as returned by and given to allocate.
	inline void deallocate(pointer t, size_type n)
	{
		assert(t != nullptr && "t != nullptr");
		MemoryAllocator::free(t, n * sizeof(T));
	}

	template <typename U, typename... Args>
	inline void construct(U *p, Args &&... args)
	{
		::new ((void *) p) U(std::forward<Args>(args)...);
	}

	template <typename U>
	inline void destroy(U *p)
	{
		p->~U();
	}
};

template <typename T, typename U>
inline bool operator==(const TemplateAllocator<T> &, const TemplateAllocator<U> &) noexcept
{
	return true;
}

template <typename T, typename U>
inline bool operator!=(const TemplateAllocator<T> &, const TemplateAllocator<U> &) noexcept
{
	return false;
}

#endif // KORDO_MEMORY_ALLOCATOR_HPP
