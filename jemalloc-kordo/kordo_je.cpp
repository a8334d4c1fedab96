// The kordo_je_ entry points.  With the distribution's jemalloc each one is a
// direct call of the unprefixed function; under a sanitizer they map onto
// the C library, keeping the count of active bytes that "stats.active" reports.

#include "kordo_je.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#define KORDO_JE_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef KORDO_JE_FORWARD_TO_LIBC

#include <dlfcn.h>
#include <jemalloc/jemalloc.h>

namespace {
	// jemalloc's own malloc and free: their fast paths (the thread cache, no
	// flag word to decode) cost about a third of mallocx with an alignment
	// and half of mallocx and sdallocx without one.  By name they would be
	// the loader's, which interposes the malloc family, so they are taken
	// from the library that defines mallocx.  Null before this library's
	// constructor and when they cannot be found: mallocx and sdallocx then.
	void *(*jemallocMalloc)(size_t) = nullptr;
	void (*jemallocFree)(void *) = nullptr;

	constexpr int AlignedToCacheLine = MALLOCX_LG_ALIGN(6);
	constexpr size_t CacheLine = 64;

	__attribute__((constructor)) void findJemallocFastPaths()
	{
		Dl_info info;
		if (dladdr(reinterpret_cast<void *>(&mallocx), &info) == 0 || info.dli_fname == nullptr)
			return;
		void *handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
		if (handle == nullptr)
			return;
		void *allocate = dlsym(handle, "malloc");
		void *release = dlsym(handle, "free");
		// The handle stays open: the library is one of ours' dependencies.
		if (allocate == nullptr || release == nullptr)
			return;
		jemallocMalloc = reinterpret_cast<void *(*)(size_t)>(allocate);
		jemallocFree = reinterpret_cast<void (*)(void *)>(release);
	}

	//! jemalloc's size classes that are multiples of the cache line hold
	//! their blocks at multiples of the class from a page boundary, and
	//! its large blocks start on a cache line: a request rounded up to the
	//! line is aligned to it.  The result is checked all the same.
	inline void *allocateAligned(size_t size)
	{
		void *block = jemallocMalloc((size + CacheLine - 1) & ~(CacheLine - 1));
		if (block == nullptr || (reinterpret_cast<uintptr_t>(block) & (CacheLine - 1)) == 0)
			return block;
		jemallocFree(block);
		return mallocx(size, AlignedToCacheLine);
	}
}

//! Flags 0 and the cache-line alignment, the only ones the runtime uses,
//! take jemalloc's fast path once the constructor has run.
KORDO_JE_EXPORT void *kordo_je_mallocx(size_t size, int flags)
{
	if (jemallocMalloc != nullptr && size != 0) {
		if (flags == 0)
			return jemallocMalloc(size);
		if (flags == AlignedToCacheLine)
			return allocateAligned(size);
	}
	return mallocx(size, flags);
}

//! Every block of jemalloc's knows its size, so the fast free serves the
//! flags the fast allocation serves.
KORDO_JE_EXPORT void kordo_je_sdallocx(void *ptr, size_t size, int flags)
{
	if (jemallocFree != nullptr && (flags == 0 || flags == AlignedToCacheLine)) {
		jemallocFree(ptr);
		return;
	}
	sdallocx(ptr, size, flags);
}

KORDO_JE_EXPORT void *kordo_je_rallocx(void *ptr, size_t size, int flags) { return rallocx(ptr, size, flags); }
KORDO_JE_EXPORT size_t kordo_je_xallocx(void *ptr, size_t size, size_t extra, int flags) { return xallocx(ptr, size, extra, flags); }
KORDO_JE_EXPORT size_t kordo_je_sallocx(const void *ptr, int flags) { return sallocx(ptr, flags); }
KORDO_JE_EXPORT void kordo_je_dallocx(void *ptr, int flags) { dallocx(ptr, flags); }
KORDO_JE_EXPORT size_t kordo_je_nallocx(size_t size, int flags) { return nallocx(size, flags); }

KORDO_JE_EXPORT int kordo_je_mallctl(const char *name, void *oldp, size_t *oldlenp, void *newp, size_t newlen)
{
	return mallctl(name, oldp, oldlenp, newp, newlen);
}

KORDO_JE_EXPORT int kordo_je_mallctlnametomib(const char *name, size_t *mibp, size_t *miblenp)
{
	return mallctlnametomib(name, mibp, miblenp);
}

KORDO_JE_EXPORT int kordo_je_mallctlbymib(const size_t *mib, size_t miblen, void *oldp, size_t *oldlenp, void *newp, size_t newlen)
{
	return mallctlbymib(mib, miblen, oldp, oldlenp, newp, newlen);
}

KORDO_JE_EXPORT void kordo_je_malloc_stats_print(void (*write_cb)(void *, const char *), void *cbopaque, const char *opts)
{
	malloc_stats_print(write_cb, cbopaque, opts);
}

KORDO_JE_EXPORT void *kordo_je_malloc(size_t size) { return malloc(size); }
KORDO_JE_EXPORT void *kordo_je_calloc(size_t count, size_t size) { return calloc(count, size); }
KORDO_JE_EXPORT int kordo_je_posix_memalign(void **memptr, size_t alignment, size_t size) { return posix_memalign(memptr, alignment, size); }
KORDO_JE_EXPORT void *kordo_je_aligned_alloc(size_t alignment, size_t size) { return aligned_alloc(alignment, size); }
KORDO_JE_EXPORT void *kordo_je_realloc(void *ptr, size_t size) { return realloc(ptr, size); }
KORDO_JE_EXPORT void kordo_je_free(void *ptr) { free(ptr); }
KORDO_JE_EXPORT size_t kordo_je_malloc_usable_size(const void *ptr) { return malloc_usable_size(const_cast<void *>(ptr)); }

#else // KORDO_JE_FORWARD_TO_LIBC

#include <atomic>
#include <cstdlib>
#include <malloc.h>

namespace {
	// Bytes handed out and not yet returned through the kordo_je_ functions;
	// relaxed: it is a statistic, read as a snapshot.
	std::atomic<size_t> activeBytes{0};

	size_t alignmentOf(int flags)
	{
		int lg = flags & 0x3f;
		return (lg == 0) ? alignof(std::max_align_t) : (size_t(1) << lg);
	}

	void *allocate(size_t size, int flags)
	{
		size_t alignment = alignmentOf(flags);
		if (alignment < sizeof(void *))
			alignment = sizeof(void *);
		void *ptr = nullptr;
		if (posix_memalign(&ptr, alignment, size) != 0)
			return nullptr;
		activeBytes.fetch_add(malloc_usable_size(ptr), std::memory_order_relaxed);
		return ptr;
	}

	void release(void *ptr)
	{
		if (ptr == nullptr)
			return;
		activeBytes.fetch_sub(malloc_usable_size(ptr), std::memory_order_relaxed);
		std::free(ptr);
	}

	int copyOut(void *oldp, size_t *oldlenp, const void *value, size_t length)
	{
		if (oldp == nullptr || oldlenp == nullptr)
			return 0;
		if (*oldlenp != length)
			return EINVAL;
		std::memcpy(oldp, value, length);
		return 0;
	}
}

KORDO_JE_EXPORT void *kordo_je_mallocx(size_t size, int flags) { return allocate(size, flags); }
KORDO_JE_EXPORT size_t kordo_je_sallocx(const void *ptr, int) { return malloc_usable_size(const_cast<void *>(ptr)); }
KORDO_JE_EXPORT void kordo_je_dallocx(void *ptr, int) { release(ptr); }
KORDO_JE_EXPORT void kordo_je_sdallocx(void *ptr, size_t, int) { release(ptr); }
KORDO_JE_EXPORT size_t kordo_je_nallocx(size_t size, int flags)
{
	size_t alignment = alignmentOf(flags);
	return (size + alignment - 1) & ~(alignment - 1);
}

KORDO_JE_EXPORT void *kordo_je_rallocx(void *ptr, size_t size, int flags)
{
	void *result = allocate(size, flags);
	if (result != nullptr && ptr != nullptr) {
		size_t old = malloc_usable_size(ptr);
		std::memcpy(result, ptr, old < size ? old : size);
		release(ptr);
	}
	return result;
}

KORDO_JE_EXPORT size_t kordo_je_xallocx(void *ptr, size_t, size_t, int)
{
	return malloc_usable_size(ptr);
}

KORDO_JE_EXPORT int kordo_je_mallctl(const char *name, void *oldp, size_t *oldlenp, void *newp, size_t newlen)
{
	if (std::strcmp(name, "thread.tcache.flush") == 0)
		return 0;
	if (std::strcmp(name, "epoch") == 0) {
		uint64_t epoch = 1;
		if (newp != nullptr && newlen == sizeof(epoch))
			std::memcpy(&epoch, newp, sizeof(epoch));
		return copyOut(oldp, oldlenp, &epoch, sizeof(epoch));
	}
	if (std::strcmp(name, "stats.active") == 0) {
		size_t active = activeBytes.load(std::memory_order_relaxed);
		return copyOut(oldp, oldlenp, &active, sizeof(active));
	}
	return ENOENT;
}

KORDO_JE_EXPORT int kordo_je_mallctlnametomib(const char *, size_t *, size_t *) { return ENOENT; }
KORDO_JE_EXPORT int kordo_je_mallctlbymib(const size_t *, size_t, void *, size_t *, void *, size_t) { return ENOENT; }
KORDO_JE_EXPORT void kordo_je_malloc_stats_print(void (*write_cb)(void *, const char *), void *cbopaque, const char *)
{
	if (write_cb != nullptr)
		write_cb(cbopaque, "statistics are not kept when forwarding to the C library\n");
}

KORDO_JE_EXPORT void *kordo_je_malloc(size_t size) { return std::malloc(size); }
KORDO_JE_EXPORT void *kordo_je_calloc(size_t count, size_t size) { return std::calloc(count, size); }
KORDO_JE_EXPORT int kordo_je_posix_memalign(void **memptr, size_t alignment, size_t size) { return posix_memalign(memptr, alignment, size); }
KORDO_JE_EXPORT void *kordo_je_aligned_alloc(size_t alignment, size_t size) { return std::aligned_alloc(alignment, size); }
KORDO_JE_EXPORT void *kordo_je_realloc(void *ptr, size_t size) { return std::realloc(ptr, size); }
KORDO_JE_EXPORT void kordo_je_free(void *ptr) { std::free(ptr); }
KORDO_JE_EXPORT size_t kordo_je_malloc_usable_size(const void *ptr) { return malloc_usable_size(const_cast<void *>(ptr)); }

#endif
