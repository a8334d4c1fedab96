/*
 * Checks the runtime's allocation layer by the calls it makes to jemalloc. Most tests record
 * through JemallocSeam while they allocate and release, then compare the sizes, flags and pointers
 * noted. The rule behind them is that a block goes back with the size and flags it was allocated
 * with, where requests of 32 bytes or more, and those on the aligned path, ask for cache
 * alignment. The death tests use the seam's one-shot faults instead, and the usage test reads the
 * statistics.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "JemallocSeam.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"
#include "memory/allocator/jemalloc/ObjectAllocator.hpp"

namespace {
	using Call = JemallocSeam::Call;

	// The flags expected in a record. 6 is the base-two logarithm of the alignment, 2^6 = 64
	// bytes, as jemalloc's MALLOCX_LG_ALIGN encodes it; 0 asks for no special alignment.
	constexpr int Plain = 0;
	constexpr int CacheAligned = 6;

	bool isCacheAligned(const void *ptr)
	{
		return (reinterpret_cast<uintptr_t>(ptr) % 64) == 0;
	}

	std::string describe(const Call &call)
	{
		return std::string(call.kind == Call::Mallocx ? "mallocx" : "sdallocx")
			+ "(size " + std::to_string(call.size) + ", flags " + std::to_string(call.flags) + ")";
	}

	//! Every release names a live block with the size and flags it was
	//! allocated with, the flags follow the 31/32-byte rule, and nothing
	//! stays live.
	void expectSizedPairs(const std::vector<Call> &calls)
	{
		struct Block { size_t size; int flags; };
		// Blocks allocated and not yet released at this point of the replay.
		std::map<void *, Block> live;
		for (const Call &call : calls) {
			SCOPED_TRACE(describe(call));
			EXPECT_EQ(call.flags, call.size >= 32 ? CacheAligned : Plain);
			if (call.kind == Call::Mallocx) {
				ASSERT_NE(call.ptr, nullptr);
				// emplace refuses an address that is still live, which would mean one block handed
				// out twice.
				EXPECT_TRUE(live.emplace(call.ptr, Block{call.size, call.flags}).second);
			} else {
				auto it = live.find(call.ptr);
				ASSERT_NE(it, live.end()) << "release of a block that is not live";
				EXPECT_EQ(call.size, it->second.size);
				EXPECT_EQ(call.flags, it->second.flags);
				// Must be erased, because jemalloc may hand the same address out again later in
				// the record.
				live.erase(it);
			}
		}
		EXPECT_TRUE(live.empty()) << live.size() << " blocks never released";
	}
}

struct SizeCase {
	size_t size;
	int flags;
};

class MemoryAllocatorPathTest : public ::testing::TestWithParam<SizeCase> {
};

// Checks that alloc and free choose the same flags from the size alone, for sizes on both sides of
// 32.
TEST_P(MemoryAllocatorPathTest, AllocAndFreeTakeThePathOfTheSize)
{
	const SizeCase c = GetParam();

	JemallocSeam::startRecording();
	void *ptr = MemoryAllocator::alloc(c.size);
	// Fills the block to its last byte, so that it is really usable at the requested size.
	std::memset(ptr, 0xa5, c.size);
	MemoryAllocator::free(ptr, c.size);
	std::vector<Call> calls = JemallocSeam::stopRecording();

	ASSERT_EQ(calls.size(), 2u);
	EXPECT_EQ(calls[0].kind, Call::Mallocx);
	EXPECT_EQ(calls[0].size, c.size);
	EXPECT_EQ(calls[0].flags, c.flags);
	EXPECT_EQ(calls[0].ptr, ptr);
	EXPECT_EQ(calls[1].kind, Call::Sdallocx);
	EXPECT_EQ(calls[1].ptr, ptr);
	EXPECT_EQ(calls[1].size, c.size);
	EXPECT_EQ(calls[1].flags, c.flags);
	if (c.flags == CacheAligned) {
		EXPECT_TRUE(isCacheAligned(ptr));
	}
}

INSTANTIATE_TEST_SUITE_P(Boundary, MemoryAllocatorPathTest, ::testing::Values(
	SizeCase{1, Plain}, SizeCase{8, Plain}, SizeCase{24, Plain}, SizeCase{31, Plain},
	SizeCase{32, CacheAligned}, SizeCase{33, CacheAligned}, SizeCase{64, CacheAligned},
	SizeCase{4096, CacheAligned}, SizeCase{1 << 20, CacheAligned}));

class MemoryAllocatorAlignedTest : public ::testing::TestWithParam<size_t> {
};

// Below 32 bytes this path differs from alloc: 8 bytes carry flags 6 here and 0 there. Such a
// block must therefore go back through freeAligned, or the release flags would not match.
TEST_P(MemoryAllocatorAlignedTest, AlignedPathIsCacheAlignedWhateverTheSize)
{
	const size_t size = GetParam();

	JemallocSeam::startRecording();
	void *ptr = MemoryAllocator::allocAligned(size);
	std::memset(ptr, 0x5a, size);
	MemoryAllocator::freeAligned(ptr, size);
	std::vector<Call> calls = JemallocSeam::stopRecording();

	EXPECT_TRUE(isCacheAligned(ptr));
	ASSERT_EQ(calls.size(), 2u);
	EXPECT_EQ(calls[0].kind, Call::Mallocx);
	EXPECT_EQ(calls[0].size, size);
	EXPECT_EQ(calls[0].flags, CacheAligned);
	EXPECT_EQ(calls[1].kind, Call::Sdallocx);
	EXPECT_EQ(calls[1].ptr, ptr);
	EXPECT_EQ(calls[1].size, size);
	EXPECT_EQ(calls[1].flags, CacheAligned);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MemoryAllocatorAlignedTest, ::testing::Values(1, 8, 31, 32, 100, 4096));

namespace {
	int liveObjects = 0;

	//! Counts its instances; its string argument must be moved in.
	struct Probe {
		int first;
		std::string second;

		// The rvalue reference takes no lvalue, so a newObject that failed to forward its
		// arguments would not compile.
		Probe(int f, std::string &&s) : first(f), second(std::move(s))
		{
			liveObjects++;
		}

		~Probe()
		{
			liveObjects--;
		}
	};

	struct Pair {
		uint32_t a;
		uint32_t b;
	};

	//! One creation and destruction, recorded: the sized pair of calls.
	template <typename T>
	void expectOneSizedPair(const std::vector<Call> &calls, const T *object)
	{
		const int flags = sizeof(T) >= 32 ? CacheAligned : Plain;
		ASSERT_EQ(calls.size(), 2u);
		EXPECT_EQ(calls[0].kind, Call::Mallocx);
		EXPECT_EQ(calls[0].ptr, object);
		EXPECT_EQ(calls[0].size, sizeof(T));
		EXPECT_EQ(calls[0].flags, flags);
		EXPECT_EQ(calls[1].kind, Call::Sdallocx);
		EXPECT_EQ(calls[1].ptr, object);
		EXPECT_EQ(calls[1].size, sizeof(T));
		EXPECT_EQ(calls[1].flags, flags);
	}
}

TEST(MemoryAllocatorObjectTest, NewObjectForwardsArgumentsAndDeleteObjectDestroys)
{
	// Both front ends must behave alike, so the same checks run through each.
	for (bool throughObjectAllocator : {false, true}) {
		SCOPED_TRACE(throughObjectAllocator ? "ObjectAllocator" : "MemoryAllocator");
		liveObjects = 0;
		std::string text(40, 'x'); // owns heap memory, so a copy would leave it intact

		JemallocSeam::startRecording();
		// Only the chosen branch is evaluated, so text is moved from once.
		Probe *probe = throughObjectAllocator ? ObjectAllocator<Probe>::newObject(7, std::move(text))
			: MemoryAllocator::newObject<Probe>(7, std::move(text));
		EXPECT_EQ(liveObjects, 1);
		EXPECT_EQ(probe->first, 7);
		EXPECT_EQ(probe->second, std::string(40, 'x'));
		// Together with the content check above, this shows the string was moved all the way
		// through and not copied.
		EXPECT_TRUE(text.empty());
		if (throughObjectAllocator)
			ObjectAllocator<Probe>::deleteObject(probe);
		else
			MemoryAllocator::deleteObject(probe);
		std::vector<Call> calls = JemallocSeam::stopRecording();

		EXPECT_EQ(liveObjects, 0);
		expectOneSizedPair(calls, probe);
	}
}

TEST(MemoryAllocatorObjectTest, SmallObjectTakesThePlainPath)
{
	// Keeps the test meaningful: a Pair grown to 32 bytes would take the aligned path.
	static_assert(sizeof(Pair) < 32, "");
	for (bool throughObjectAllocator : {false, true}) {
		SCOPED_TRACE(throughObjectAllocator ? "ObjectAllocator" : "MemoryAllocator");
		JemallocSeam::startRecording();
		// Pair has no constructor taking two numbers, so a whole Pair is passed on.
		Pair *pair = throughObjectAllocator ? ObjectAllocator<Pair>::newObject(Pair{1, 2})
			: MemoryAllocator::newObject<Pair>(Pair{1, 2});
		EXPECT_EQ(pair->a, 1u);
		EXPECT_EQ(pair->b, 2u);
		if (throughObjectAllocator)
			ObjectAllocator<Pair>::deleteObject(pair);
		else
			MemoryAllocator::deleteObject(pair);
		expectOneSizedPair(JemallocSeam::stopRecording(), pair);
	}
}

namespace {
	// One element is below 32 bytes but three are above, which shows that the path depends on the
	// whole request and not on the element size.
	struct Twelve {
		uint32_t words[3];
	};
	static_assert(sizeof(Twelve) == 12, "");
}

TEST(TemplateAllocatorTest, AllocateRequestsCountTimesElementSize)
{
	// The lambdas hide the element type, so that allocators of different types fit in one table.
	struct Case {
		const char *name;
		std::function<void *(size_t)> allocate;
		std::function<void(void *, size_t)> deallocate;
		size_t bytes;
		int flags;
	};
	TemplateAllocator<uint64_t> words;
	TemplateAllocator<Twelve> twelves;
	// Three elements each: 3 * 8 = 24 bytes stay on the plain path, 3 * 12 = 36 take the aligned
	// one. The second case also goes through the overload with a hint.
	const Case cases[] = {
		{"uint64_t", [&](size_t n) { return words.allocate(n); },
			[&](void *p, size_t n) { words.deallocate(static_cast<uint64_t *>(p), n); }, 24, Plain},
		{"Twelve", [&](size_t n) { return twelves.allocate(n, nullptr); },
			[&](void *p, size_t n) { twelves.deallocate(static_cast<Twelve *>(p), n); }, 36, CacheAligned},
	};

	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		JemallocSeam::startRecording();
		void *ptr = c.allocate(3);
		c.deallocate(ptr, 3);
		std::vector<Call> calls = JemallocSeam::stopRecording();

		ASSERT_EQ(calls.size(), 2u);
		EXPECT_EQ(calls[0].size, c.bytes);
		EXPECT_EQ(calls[0].flags, c.flags);
		EXPECT_EQ(calls[1].ptr, ptr);
		EXPECT_EQ(calls[1].size, c.bytes);
		EXPECT_EQ(calls[1].flags, c.flags);
	}
}

TEST(TemplateAllocatorTest, RebindAndConversionKeepAllocatorsInterchangeable)
{
	using Rebound = std::allocator_traits<TemplateAllocator<uint64_t>>::rebind_alloc<Twelve>;
	static_assert(std::is_same<Rebound, TemplateAllocator<Twelve>>::value, "");
	static_assert(std::is_same<TemplateAllocator<char>::rebind<long>::other, TemplateAllocator<long>>::value, "");
	// Lets containers swap or take over each other's memory without comparing allocators.
	static_assert(std::allocator_traits<TemplateAllocator<char>>::is_always_equal::value, "");

	TemplateAllocator<uint64_t> words;
	TemplateAllocator<Twelve> twelves(words);
	EXPECT_TRUE(words == twelves);
	EXPECT_FALSE(words != twelves);

	// Memory from one instance goes back through a converted one.
	JemallocSeam::startRecording();
	// 5 * 12 = 60 bytes, so the release through the converted allocator must also name 60 bytes
	// and the aligned flags, whatever type it was converted from.
	Twelve *block = twelves.allocate(5);
	TemplateAllocator<Twelve>(TemplateAllocator<char>()).deallocate(block, 5);
	expectSizedPairs(JemallocSeam::stopRecording());
}

TEST(TemplateAllocatorTest, ConstructAndDestroyWorkInPlace)
{
	TemplateAllocator<std::string> strings;
	// Raw memory without a string in it yet; the order allocate, construct, destroy, deallocate
	// must be kept.
	std::string *slot = strings.allocate(1);
	strings.construct(slot, 3, 'z');
	// The two arguments must reach the string constructor that takes a count and a character.
	EXPECT_EQ(*slot, "zzz");
	strings.destroy(slot);
	strings.deallocate(slot, 1);
}

namespace {
	// Stays incomplete: the containers below store only pointers to it.
	struct Task;

	template <typename T>
	using Alloc = TemplateAllocator<T>;
}

TEST(TemplateAllocatorTest, RuntimeContainerShapesReleaseWhatTheyAllocated)
{
	// Recording starts before the containers exist and stops after the inner scope has destroyed
	// them; otherwise their blocks would count as never released or as unknown.
	JemallocSeam::startRecording();
	{
		std::vector<long, Alloc<long>> longs;
		std::vector<unsigned int, Alloc<unsigned int>> uints;
		std::deque<Task *, Alloc<Task *>> tasks;
		std::map<long, std::deque<Task *, Alloc<Task *>>, std::greater<long>,
			Alloc<std::pair<const long, std::deque<Task *, Alloc<Task *>>>>> priorities;
		std::set<Task *, std::less<Task *>, Alloc<Task *>> byAddress;
		std::map<void *, unsigned long long, std::less<void *>, Alloc<std::pair<void *const, unsigned long long>>> counters;

		for (long i = 0; i < 1000; i++) {
			// A made-up address, distinct and not null, that is used as a key or value and never
			// followed.
			Task *task = reinterpret_cast<Task *>(uintptr_t(i + 1) * 64);
			longs.push_back(i);
			uints.push_back((unsigned int) i);
			tasks.push_back(task);
			priorities[i % 7].push_back(task);
			byAddress.insert(task);
			counters[task] = (unsigned long long) i;
			// Releases mixed in with growth. Each pass adds an element before it removes at most
			// one, so none of these containers is empty here.
			if (i % 3 == 0) {
				tasks.pop_front();
				byAddress.erase(byAddress.begin());
				counters.erase(counters.begin());
			}
		}
		longs.shrink_to_fit();
		// Destroys an inner deque together with its map node, so blocks of both are released
		// early.
		priorities.erase(3);
		// The keys are 0 to 6 and std::greater puts the largest first; erasing 3 leaves that order
		// alone.
		EXPECT_EQ(priorities.begin()->first, 6);
	}
	expectSizedPairs(JemallocSeam::stopRecording());
}

TEST(MemoryAllocatorUsageTest, HeldBlockShowsInUsage)
{
	// 16 MiB, or 16777216 bytes.
	constexpr size_t Size = size_t(16) << 20;
	ASSERT_TRUE(MemoryAllocator::hasUsageStatistics());

	const size_t before = MemoryAllocator::getMemoryUsage();
	char *block = static_cast<char *>(MemoryAllocator::alloc(Size));
	// Touches the whole block, so that its pages are backed by memory while usage is read.
	std::memset(block, 1, Size);
	const size_t during = MemoryAllocator::getMemoryUsage();
	MemoryAllocator::free(block, Size);
	const size_t after = MemoryAllocator::getMemoryUsage();

	// Lower bounds only: usage may rise by more than Size through the allocator's own overhead,
	// but the release must take at least Size off again.
	EXPECT_GE(during, before + Size);
	EXPECT_LE(after + Size, during);
}

// One fatal allocation: arrange arms the seam, allocate trips it, and line is the message expected
// after "Error: ". Plain function pointers suffice because the lambdas capture nothing.
struct FatalCase {
	const char *name;
	void (*arrange)();
	void (*allocate)();
	const char *line;
};

class MemoryAllocatorDeathTest : public ::testing::TestWithParam<FatalCase> {
};

TEST_P(MemoryAllocatorDeathTest, FailedAllocationIsFatal)
{
	const FatalCase c = GetParam();
	// The statement runs in a child process, so the armed fault cannot reach later tests. The
	// anchors require that line to be all the child writes to stderr.
	EXPECT_EXIT({ c.arrange(); c.allocate(); }, ::testing::KilledBySignal(SIGABRT),
		std::string("^Error: ") + c.line + "\n$");
}

namespace {
	// Null and misaligned results have separate messages, so a case also proves which check fired.
	const char *const OutOfMemory = "kordo_je_mallocx failed to allocate memory";
	const char *const Misaligned = "kordo_je_mallocx failed to allocate cache aligned memory";
}

// Null is tried on each way in; misalignment only where alignment is promised, which for
// allocAligned includes a single byte. The case names become part of the test names, so they must
// be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Seam, MemoryAllocatorDeathTest, ::testing::Values(
	FatalCase{"nullSmall", JemallocSeam::failNextAllocation, [] { MemoryAllocator::alloc(31); }, OutOfMemory},
	FatalCase{"nullLarge", JemallocSeam::failNextAllocation, [] { MemoryAllocator::alloc(32); }, OutOfMemory},
	FatalCase{"nullAligned", JemallocSeam::failNextAllocation, [] { MemoryAllocator::allocAligned(8); }, OutOfMemory},
	FatalCase{"nullObject", JemallocSeam::failNextAllocation, [] { MemoryAllocator::newObject<uint64_t>(1u); }, OutOfMemory},
	FatalCase{"nullContainer", JemallocSeam::failNextAllocation, [] { TemplateAllocator<Twelve>().allocate(3); }, OutOfMemory},
	FatalCase{"misalignedLarge", JemallocSeam::misalignNextAllocation, [] { MemoryAllocator::alloc(32); }, Misaligned},
	FatalCase{"misalignedAligned", JemallocSeam::misalignNextAllocation, [] { MemoryAllocator::allocAligned(1); }, Misaligned}),
	[](const ::testing::TestParamInfo<FatalCase> &info) { return std::string(info.param.name); });

// Built without NDEBUG (see tests.cmake), like the debug runtime it tests.
TEST(MemoryAllocatorAssertDeathTest, CallerErrorsAreCaught)
{
	// The patterns quote the text of the asserted expressions, so renaming a variable in such an
	// assertion breaks these tests.
	EXPECT_DEATH(MemoryAllocator::alloc(0), "size > 0");
	EXPECT_DEATH(MemoryAllocator::allocAligned(0), "size > 0");
	EXPECT_DEATH(MemoryAllocator::free(nullptr, 0), "size > 0");
	EXPECT_DEATH(MemoryAllocator::freeAligned(nullptr, 0), "size > 0");
	// The count of 1 gives a valid size, so only the pointer check can stop this call.
	EXPECT_DEATH(TemplateAllocator<uint64_t>().deallocate(nullptr, 1), "t != nullptr");
}
