// A program of the model as far as allocation goes: it links the loader
// library and the library-mode entry object the way user programs do, and
// nothing else of ours, so whatever malloc it gets is the one the loader
// gives the process.  ProcessAllocatorTest runs it in a fresh process.
//
// jemalloc's own functions are looked up by name in the global scope: the
// program does not link jemalloc, so finding them proves the loader brought
// it, and linking it here could hand the program jemalloc's malloc by itself.
//
// Under a sanitizer its run-time library owns malloc: the identity checks
// are left out and only the C library's semantics are checked, with
// allocator_may_return_null so that refused requests return as glibc's do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <malloc.h>
#include <new>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SANITIZED 1
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char *__tsan_default_options() { return "allocator_may_return_null=1"; }
#else
#define SANITIZED 0
#endif

namespace {

// Sizes the compiler must not see: it would warn about (and may fold)
// requests it knows can never succeed.
volatile size_t opaqueMax = SIZE_MAX;
size_t sizeMax() { return opaqueMax; }
size_t half() { return opaqueMax / 2 + 1; }

size_t pageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

bool alignedTo(const void *block, size_t alignment)
{
	return reinterpret_cast<uintptr_t>(block) % alignment == 0;
}

// jemalloc's interface, found in the process's global scope.
struct Jemalloc {
	int (*mallctl)(const char *, void *, size_t *, void *, size_t) = nullptr;
	size_t (*sallocx)(const void *, int) = nullptr;

	Jemalloc()
	{
		mallctl = reinterpret_cast<decltype(mallctl)>(dlsym(RTLD_DEFAULT, "mallctl"));
		sallocx = reinterpret_cast<decltype(sallocx)>(dlsym(RTLD_DEFAULT, "sallocx"));
	}

	// The calling thread's running counts of bytes jemalloc handed out and
	// took back; reading them through the pointers allocates nothing.
	const uint64_t *counter(const char *name) const
	{
		uint64_t *value = nullptr;
		size_t length = sizeof(value);
		if (mallctl == nullptr || mallctl(name, &value, &length, nullptr, 0) != 0)
			return nullptr;
		return value;
	}
};

class ProcessAllocatorIdentity : public ::testing::Test {
protected:
	Jemalloc _je;
	const uint64_t *_allocated = nullptr;
	const uint64_t *_deallocated = nullptr;

	void SetUp() override
	{
		if (SANITIZED)
			GTEST_SKIP() << "the sanitizer's run-time library owns malloc";
		ASSERT_NE(_je.mallctl, nullptr) << "jemalloc is not in the process";
		ASSERT_NE(_je.sallocx, nullptr);
		_allocated = _je.counter("thread.allocatedp");
		_deallocated = _je.counter("thread.deallocatedp");
		ASSERT_NE(_allocated, nullptr);
		ASSERT_NE(_deallocated, nullptr);
	}
};

// Every name of the family resolves to the loader's definition, ahead of
// the C library's and of jemalloc's own.
TEST_F(ProcessAllocatorIdentity, TheLoaderDefinesTheFamily)
{
	for (const char *name : { "malloc", "calloc", "realloc", "free", "posix_memalign", "aligned_alloc", "memalign",
			"valloc", "pvalloc", "malloc_usable_size" }) {
		void *address = dlsym(RTLD_DEFAULT, name);
		ASSERT_NE(address, nullptr) << name;
		Dl_info info;
		ASSERT_NE(dladdr(address, &info), 0) << name;
		EXPECT_NE(std::string(info.dli_fname).find("/libkordo.so"), std::string::npos)
			<< name << " comes from " << info.dli_fname;
	}
}

struct Source {
	const char *name;
	size_t requested;
	size_t alignment;
	std::function<void *()> allocate;
	std::function<void(void *)> release;
};

void freeBlock(void *block) { free(block); }

// Each way of allocating moves jemalloc's counts of the thread by the size
// class it served, which sallocx and malloc_usable_size both report; giving
// the block back moves the other count by the same amount.
TEST_F(ProcessAllocatorIdentity, EveryAllocationIsJemallocs)
{
	const size_t page = pageSize();
	const std::vector<Source> sources = {
		// jemalloc aligns its 8-byte class to 8: enough for any object that fits.
		{ "malloc(0)", 0, 8, [] { return malloc(0); }, freeBlock },
		{ "malloc(24)", 24, alignof(std::max_align_t), [] { return malloc(24); }, freeBlock },
		{ "malloc(100000)", 100000, alignof(std::max_align_t), [] { return malloc(100000); }, freeBlock },
		{ "malloc(4 MiB)", 4 << 20, alignof(std::max_align_t), [] { return malloc(4 << 20); }, freeBlock },
		{ "calloc(10, 30)", 300, alignof(std::max_align_t), [] { return calloc(10, 30); }, freeBlock },
		{ "realloc(null, 700)", 700, alignof(std::max_align_t), [] { return realloc(nullptr, 700); }, freeBlock },
		{ "operator new", 40, alignof(std::max_align_t), [] { return ::operator new(40); },
			[](void *block) { ::operator delete(block); } },
		{ "operator new[]", 5000, alignof(std::max_align_t), [] { return static_cast<void *>(new char[5000]); },
			[](void *block) { delete[] static_cast<char *>(block); } },
		{ "aligned operator new", 100, 256, [] { return ::operator new(100, std::align_val_t(256)); },
			[](void *block) { ::operator delete(block, std::align_val_t(256)); } },
		{ "posix_memalign(128)", 1000, 128, [] { void *block = nullptr; return (posix_memalign(&block, 128, 1000) == 0) ? block : nullptr; }, freeBlock },
		{ "aligned_alloc(64)", 640, 64, [] { return aligned_alloc(64, 640); }, freeBlock },
		{ "memalign(4096)", 10, 4096, [] { return memalign(4096, 10); }, freeBlock },
		{ "valloc", 3, page, [] { return valloc(3); }, freeBlock },
		{ "pvalloc", page + 1, page, [] { return pvalloc(pageSize() + 1); }, freeBlock },
		// The C library allocates through the interposed names as well.
		{ "strdup", 12, 1, [] { return static_cast<void *>(strdup("eleven chars")); }, freeBlock },
		{ "reallocarray(null)", 4 * 250, alignof(std::max_align_t), [] { return reallocarray(nullptr, 4, 250); }, freeBlock },
	};
	for (const Source &source : sources) {
		SCOPED_TRACE(source.name);
		const uint64_t before = *_allocated;
		void *block = source.allocate();
		const uint64_t allocated = *_allocated - before;
		ASSERT_NE(block, nullptr);
		const size_t usable = _je.sallocx(block, 0);
		EXPECT_EQ(allocated, usable);
		EXPECT_EQ(malloc_usable_size(block), usable);
		EXPECT_GE(usable, source.requested);
		EXPECT_TRUE(alignedTo(block, source.alignment));
		const uint64_t freedBefore = *_deallocated;
		source.release(block);
		EXPECT_EQ(*_deallocated - freedBefore, usable);
	}
}

// Resizing takes the new size class and returns the old one, in the C
// library's reallocarray too; a size of 0 returns the whole block.
TEST_F(ProcessAllocatorIdentity, ResizingMovesTheCounts)
{
	char *block = static_cast<char *>(malloc(10));
	ASSERT_NE(block, nullptr);
	size_t usable = _je.sallocx(block, 0);
	for (size_t size : { size_t(100), size_t(50000), size_t(20) }) {
		SCOPED_TRACE(size);
		const uint64_t allocatedBefore = *_allocated, deallocatedBefore = *_deallocated;
		char *resized = (size == 50000) ? static_cast<char *>(reallocarray(block, 10, size / 10))
			: static_cast<char *>(realloc(block, size));
		ASSERT_NE(resized, nullptr);
		block = resized;
		const size_t now = _je.sallocx(block, 0);
		EXPECT_EQ(*_allocated - allocatedBefore, now);
		EXPECT_EQ(*_deallocated - deallocatedBefore, usable);
		usable = now;
	}
	const uint64_t deallocatedBefore = *_deallocated;
	EXPECT_EQ(realloc(block, 0), nullptr);
	EXPECT_EQ(*_deallocated - deallocatedBefore, usable);
}

// A block may be given back by another thread than the one that took it.
TEST_F(ProcessAllocatorIdentity, AnotherThreadFrees)
{
	void *block = nullptr;
	uint64_t takenThere = 0;
	std::thread taker([&] {
		const uint64_t *allocated = _je.counter("thread.allocatedp");
		ASSERT_NE(allocated, nullptr);
		const uint64_t before = *allocated;
		block = malloc(3000);
		takenThere = *allocated - before;
	});
	taker.join();
	ASSERT_NE(block, nullptr);
	const size_t usable = _je.sallocx(block, 0);
	EXPECT_EQ(takenThere, usable);
	const uint64_t before = *_deallocated;
	free(block);
	EXPECT_EQ(*_deallocated - before, usable);
}

// The C library's semantics, whoever serves them.

struct Refusal {
	const char *name;
	std::function<void *()> call;
	int error;
};

TEST(ProcessAllocatorSemantics, RefusedRequestsReturnNullWithErrno)
{
	const std::vector<Refusal> refusals = {
		{ "calloc(SIZE_MAX / 2 + 1, 2) overflows", [] { return calloc(half(), 2); }, ENOMEM },
		{ "calloc(2, SIZE_MAX / 2 + 1) overflows", [] { return calloc(2, half()); }, ENOMEM },
		{ "calloc(SIZE_MAX, SIZE_MAX) overflows", [] { return calloc(sizeMax(), sizeMax()); }, ENOMEM },
		{ "calloc(1, SIZE_MAX)", [] { return calloc(1, sizeMax()); }, ENOMEM },
		{ "malloc(SIZE_MAX)", [] { return malloc(sizeMax()); }, ENOMEM },
		{ "malloc(SIZE_MAX / 2 + 1)", [] { return malloc(half()); }, ENOMEM },
		{ "realloc(null, SIZE_MAX)", [] { return realloc(nullptr, sizeMax()); }, ENOMEM },
		{ "aligned_alloc(64, huge)", [] { return aligned_alloc(64, sizeMax() & ~size_t(63)); }, ENOMEM },
		{ "aligned_alloc(0, 64)", [] { return aligned_alloc(0, 64); }, EINVAL },
		{ "aligned_alloc(3, 3)", [] { return aligned_alloc(3, 3); }, EINVAL },
		{ "aligned_alloc(48, 96)", [] { return aligned_alloc(48, 96); }, EINVAL },
		{ "memalign(64, SIZE_MAX)", [] { return memalign(64, sizeMax()); }, ENOMEM },
		{ "memalign(SIZE_MAX, 8)", [] { return memalign(sizeMax(), 8); }, EINVAL },
		{ "valloc(SIZE_MAX)", [] { return valloc(sizeMax()); }, ENOMEM },
		{ "pvalloc(SIZE_MAX) overflows its rounding", [] { return pvalloc(sizeMax()); }, ENOMEM },
		{ "reallocarray(null, SIZE_MAX, 2) overflows", [] { return reallocarray(nullptr, sizeMax(), 2); }, ENOMEM },
	};
	for (const Refusal &refusal : refusals) {
		SCOPED_TRACE(refusal.name);
		errno = 0;
		void *block = refusal.call();
		const int error = errno;
		EXPECT_EQ(block, nullptr);
		EXPECT_EQ(error, refusal.error);
		free(block);
	}
}

// posix_memalign reports by its result and leaves *memptr alone on error.
TEST(ProcessAllocatorSemantics, PosixMemalign)
{
	struct Case {
		size_t alignment;
		size_t size;
		int result;
	};
	const size_t pointer = sizeof(void *);
	const std::vector<Case> cases = {
		{ 0, 16, EINVAL }, { 1, 16, EINVAL }, { pointer / 2, 16, EINVAL }, { 3 * pointer, 16, EINVAL },
		{ sizeMax(), 16, EINVAL }, { 64, sizeMax(), ENOMEM }, { pointer, 0, 0 }, { pointer, 1, 0 },
		{ 2 * pointer, 24, 0 }, { 64, 64, 0 }, { 4096, 100, 0 }, { size_t(1) << 21, 10, 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE("alignment " + std::to_string(c.alignment) + ", size " + std::to_string(c.size));
		int sentinel = 0;
		void *block = &sentinel;
		EXPECT_EQ(posix_memalign(&block, c.alignment, c.size), c.result);
		if (c.result != 0) {
			EXPECT_EQ(block, &sentinel);
			continue;
		}
		ASSERT_NE(block, nullptr);
		EXPECT_TRUE(alignedTo(block, c.alignment));
		EXPECT_GE(malloc_usable_size(block), c.size);
		memset(block, 0x5a, c.size);
		free(block);
	}
}

// The aligned allocators honour every power of two; memalign rounds any
// other alignment up to the next one, as glibc's does.
TEST(ProcessAllocatorSemantics, AlignedAllocators)
{
	for (size_t alignment = 1; alignment <= (size_t(1) << 20); alignment <<= 1) {
		SCOPED_TRACE(alignment);
		void *blocks[] = { aligned_alloc(alignment, 2 * alignment), memalign(alignment, 3) };
		for (void *block : blocks) {
			ASSERT_NE(block, nullptr);
			EXPECT_TRUE(alignedTo(block, alignment));
			free(block);
		}
	}
	const size_t page = pageSize();
	void *paged[] = { valloc(1), valloc(0), pvalloc(1), pvalloc(0), pvalloc(2 * page + 1) };
	for (void *block : paged) {
		ASSERT_NE(block, nullptr);
		EXPECT_TRUE(alignedTo(block, page));
	}
	EXPECT_GE(malloc_usable_size(paged[2]), page);
	EXPECT_GE(malloc_usable_size(paged[4]), 3 * page);
	for (void *block : paged)
		free(block);

	if (SANITIZED)
		return; // the sanitizers refuse such an alignment with EINVAL instead
	for (size_t alignment : { size_t(24), size_t(100), size_t(3000) }) {
		SCOPED_TRACE(alignment);
		size_t power = 1;
		while (power < alignment)
			power <<= 1;
		void *block = memalign(alignment, 10);
		ASSERT_NE(block, nullptr);
		EXPECT_TRUE(alignedTo(block, power));
		free(block);
	}
}

// Sizes of 0 get unique blocks; null is accepted where the C library
// accepts it; a block comes back from calloc zeroed even where the memory
// was used before.
TEST(ProcessAllocatorSemantics, ZeroSizesNullAndZeroFill)
{
	void *first = malloc(0), *second = malloc(0), *third = realloc(nullptr, 0);
	EXPECT_NE(first, nullptr);
	EXPECT_NE(second, nullptr);
	EXPECT_NE(third, nullptr);
	EXPECT_NE(first, second);
	EXPECT_NE(second, third);
	EXPECT_EQ(malloc_usable_size(nullptr), 0u);
	free(nullptr);
	free(first);
	free(second);
	free(third);

	void *empty = calloc(0, 10);
	EXPECT_NE(empty, nullptr);
	free(empty);

	for (size_t size : { size_t(48), size_t(3000), size_t(1) << 20 }) {
		SCOPED_TRACE(size);
		void *dirty = malloc(size);
		ASSERT_NE(dirty, nullptr);
		memset(dirty, 0xa5, size);
		free(dirty);
		unsigned char *zeroed = static_cast<unsigned char *>(calloc(size / 8, 8));
		ASSERT_NE(zeroed, nullptr);
		size_t nonZero = 0;
		for (size_t i = 0; i < size; i++)
			nonZero += (zeroed[i] != 0);
		EXPECT_EQ(nonZero, 0u);
		free(zeroed);
	}
}

// realloc keeps the contents up to the smaller size, and a request it
// refuses leaves the block as it was.
TEST(ProcessAllocatorSemantics, ReallocKeepsContents)
{
	const size_t initial = 100;
	unsigned char *block = static_cast<unsigned char *>(realloc(nullptr, initial));
	ASSERT_NE(block, nullptr);
	for (size_t i = 0; i < initial; i++)
		block[i] = static_cast<unsigned char>(i * 7);
	size_t kept = initial;
	for (size_t size : { size_t(5000), size_t(1) << 20, size_t(60), size_t(61) }) {
		SCOPED_TRACE(size);
		unsigned char *resized = static_cast<unsigned char *>(realloc(block, size));
		ASSERT_NE(resized, nullptr);
		block = resized;
		kept = std::min(kept, size);
		for (size_t i = 0; i < kept; i++)
			ASSERT_EQ(block[i], static_cast<unsigned char>(i * 7)) << "byte " << i;
	}

	const std::vector<std::pair<const char *, std::function<void *()>>> refusals = {
		{ "realloc(block, SIZE_MAX)", [&] { return realloc(block, sizeMax()); } },
		{ "reallocarray(block, SIZE_MAX / 2 + 1, 2)", [&] { return reallocarray(block, half(), 2); } },
	};
	for (const auto &refusal : refusals) {
		SCOPED_TRACE(refusal.first);
		errno = 0;
		void *refused = refusal.second();
		if (refused != nullptr) {
			free(refused);
			FAIL() << "served";
		}
		EXPECT_EQ(errno, ENOMEM);
	}
	for (size_t i = 0; i < kept; i++)
		ASSERT_EQ(block[i], static_cast<unsigned char>(i * 7)) << "byte " << i;

	// glibc frees the block and returns null.
	EXPECT_EQ(realloc(block, 0), nullptr);
}

} // namespace
