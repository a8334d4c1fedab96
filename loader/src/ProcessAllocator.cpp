// The process's global allocator.  Every program of the model names the
// loader library among its own dependencies, so in the program's global
// lookup scope the loader comes before the C library: the malloc family
// defined here interposes glibc's for the executable, for every library and
// for glibc itself, which makes all its internal allocations through these
// interposable names.  Each function forwards to jemalloc through its
// non-standard interface (mallocx and friends), whose names collide with
// nothing, so the runtime's kordo_je_ calls and the program's malloc and
// operator new share one jemalloc.
//
// These functions may run before any constructor, inside the dynamic
// linker's own work and in a child forked from a threaded process: they
// keep no state, take no lock of their own and call nothing that may
// allocate (no dlsym, no stdio), only jemalloc and sysconf, which reads a
// value the dynamic linker recorded at start.
//
// The semantics are glibc's: a request of 0 bytes gets a unique block,
// realloc(p, 0) frees p and returns null, a failure returns null (or the
// error code for posix_memalign) and sets errno to ENOMEM, or to EINVAL for
// an alignment the function refuses.  jemalloc's *allocx functions leave
// sizes of 0 undefined and do not promise errno, hence the checks here.
//
// Not built under a sanitizer: its run-time library in the executable owns
// malloc there, and the build links no jemalloc.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <unistd.h>

#include <jemalloc/jemalloc.h>

#define KORDO_ALLOCATOR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
	// jemalloc leaves a size of 0 undefined; glibc hands out a unique block.
	inline size_t requestSize(size_t size)
	{
		return (size == 0) ? 1 : size;
	}

	inline bool isPowerOfTwo(size_t value)
	{
		return value != 0 && (value & (value - 1)) == 0;
	}

	inline void *failed(int error)
	{
		errno = error;
		return nullptr;
	}

	inline void *allocate(size_t size, int flags)
	{
		void *block = mallocx(requestSize(size), flags);
		return (block != nullptr) ? block : failed(ENOMEM);
	}

	// Callers pass a power of two; 1 asks for no more than the natural alignment.
	inline void *allocateAligned(size_t alignment, size_t size)
	{
		return allocate(size, MALLOCX_ALIGN(alignment));
	}

	inline size_t pageSize()
	{
		return static_cast<size_t>(sysconf(_SC_PAGESIZE));
	}

	// glibc's memalign: an alignment that is not a power of two is rounded up
	// to the next one; one no power of two of size_t can reach is refused.
	void *memalignLikeGlibc(size_t alignment, size_t size)
	{
		constexpr size_t largest = SIZE_MAX / 2 + 1;
		if (alignment > largest)
			return failed(EINVAL);
		size_t rounded = 1;
		while (rounded < alignment)
			rounded <<= 1;
		return allocateAligned(rounded, size);
	}
}

//! Any thread, any time (also before constructors run).  Returns a block of
//! at least size bytes (a unique block for 0), aligned for any fundamental
//! type; null with errno ENOMEM when jemalloc cannot serve it.
KORDO_ALLOCATOR_EXPORT void *malloc(size_t size) noexcept
{
	return allocate(size, 0);
}

//! Like malloc for count × size zero-filled bytes; a product that overflows
//! size_t fails with errno ENOMEM.
KORDO_ALLOCATOR_EXPORT void *calloc(size_t count, size_t size) noexcept
{
	size_t total;
	if (__builtin_mul_overflow(count, size, &total))
		return failed(ENOMEM);
	return allocate(total, MALLOCX_ZERO);
}

//! glibc's realloc: a null ptr is malloc(size); a size of 0 frees ptr and
//! returns null; otherwise the block is resized, its contents kept up to
//! the smaller size, possibly at a new address.  On failure (null, errno
//! ENOMEM) ptr stays valid and unchanged.  ptr must come from this family.
KORDO_ALLOCATOR_EXPORT void *realloc(void *ptr, size_t size) noexcept
{
	if (ptr == nullptr)
		return allocate(size, 0);
	if (size == 0) {
		dallocx(ptr, 0);
		return nullptr;
	}
	void *block = rallocx(ptr, size, 0);
	return (block != nullptr) ? block : failed(ENOMEM);
}

//! Returns a block of this family; null does nothing.
KORDO_ALLOCATOR_EXPORT void free(void *ptr) noexcept
{
	if (ptr != nullptr)
		dallocx(ptr, 0);
}

//! Stores a block of size bytes aligned to alignment in *memptr and returns
//! 0.  An alignment that is not a power of two or is smaller than a pointer
//! returns EINVAL, exhaustion ENOMEM; on error *memptr and errno are left
//! as they were.
KORDO_ALLOCATOR_EXPORT int posix_memalign(void **memptr, size_t alignment, size_t size) noexcept
{
	if (!isPowerOfTwo(alignment) || alignment < sizeof(void *))
		return EINVAL;
	void *block = mallocx(requestSize(size), MALLOCX_ALIGN(alignment));
	if (block == nullptr)
		return ENOMEM;
	*memptr = block;
	return 0;
}

//! A block of size bytes aligned to alignment, which must be a power of two
//! (otherwise null with errno EINVAL); size need not be a multiple of it.
KORDO_ALLOCATOR_EXPORT void *aligned_alloc(size_t alignment, size_t size) noexcept
{
	if (!isPowerOfTwo(alignment))
		return failed(EINVAL);
	return allocateAligned(alignment, size);
}

//! A block aligned to alignment rounded up to a power of two; an alignment
//! above SIZE_MAX / 2 + 1 fails with errno EINVAL.
KORDO_ALLOCATOR_EXPORT void *memalign(size_t alignment, size_t size) noexcept
{
	return memalignLikeGlibc(alignment, size);
}

//! memalign with the page size.
KORDO_ALLOCATOR_EXPORT void *valloc(size_t size) noexcept
{
	return allocateAligned(pageSize(), size);
}

//! A page-aligned block of size rounded up to whole pages; a size whose
//! rounding overflows fails with errno ENOMEM.
KORDO_ALLOCATOR_EXPORT void *pvalloc(size_t size) noexcept
{
	const size_t page = pageSize();
	size_t rounded;
	if (__builtin_add_overflow(size, page - 1, &rounded))
		return failed(ENOMEM);
	rounded &= ~(page - 1);
	return allocateAligned(page, (rounded == 0) ? page : rounded);
}

//! The bytes usable in a block of this family (at least its requested size);
//! 0 for null.
KORDO_ALLOCATOR_EXPORT size_t malloc_usable_size(void *ptr) noexcept
{
	return (ptr != nullptr) ? sallocx(ptr, 0) : 0;
}
