// The device memory allocators: first fit, aligned allocation, coalescing
// frees (the records never contradict each other after any script), the
// base-pointer and capacity queries, and the bump allocator.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "memory/allocator/devices/BufferManager.hpp"
#include "memory/allocator/devices/SimpleAllocator.hpp"

namespace {
	// Must be nonzero, because getBasePointer answers 0 for no chunk and a chunk at offset 0
	// answers Base itself. It is also a multiple of 64, which the alignment scripts count on.
	constexpr uint64_t Base = 0x40000000;

	// The pool addresses are plain numbers: no test here reads or writes through such a pointer.
	void *at(uint64_t address)
	{
		return (void *) (uintptr_t) address;
	}

	uint64_t addressOf(void *pointer)
	{
		return (uint64_t) (uintptr_t) pointer;
	}

	//! The chunks tile [base, base + capacity) and _remaining is the free
	//! total.
	void expectTiled(const SimpleAllocator &allocator)
	{
		// Both maps merged in address order; the value is the size and whether the chunk is
		// allocated.
		std::map<uint64_t, std::pair<uint32_t, bool>> all;
		uint64_t freeBytes = 0;
		for (const auto &chunk : allocator.getAllocatedChunks())
			all[chunk.first] = {chunk.second, true};
		bool previousFree = false;
		for (const auto &chunk : allocator.getFreeChunks()) {
			// Checked before the entry is stored, since the assignment below would overwrite the
			// allocation and hide the clash.
			EXPECT_EQ(all.count(chunk.first), 0u) << "a free chunk starts at an allocation";
			all[chunk.first] = {chunk.second, false};
			freeBytes += chunk.second;
		}
		uint64_t next = allocator.getBaseAddress();
		for (const auto &chunk : all) {
			// A failed ASSERT leaves only this helper; the calling test runs on unless it looks at
			// HasFailure itself.
			ASSERT_EQ(chunk.first, next) << "gap or overlap";
			// Two free neighbours should have been merged.
			if (!chunk.second.second) {
				EXPECT_FALSE(previousFree) << "unmerged free neighbours at " << chunk.first;
				// An empty free chunk would not move next, so the tiling check alone could miss
				// one left at the pool's end.
				EXPECT_GT(chunk.second.first, 0u);
			}
			previousFree = !chunk.second.second;
			next += chunk.second.first;
		}
		// The loop sees only gaps before a chunk; this catches bytes missing after the last one,
		// or both maps being empty.
		EXPECT_EQ(next, allocator.getBaseAddress() + allocator.getCapacity());
		EXPECT_EQ(allocator.getRemaining(), freeBytes);
	}

	// One call on the allocator. Allocate reads only _sizeOrAlignment, as the size; Aligned reads
	// it as the alignment and _size as the size; Free reads only _of. A negative _expect means the
	// allocation must fail.
	struct Step {
		enum Kind { Allocate, Aligned, Free } _kind;
		size_t _sizeOrAlignment;
		size_t _size;
		//! For Free: the index of an earlier step's allocation, or -1 for
		//! an address that was never handed out.
		int _of;
		//! Expected: allocation address offset from Base, or freed size.
		int64_t _expect;
	};

	struct Script {
		const char *_name;
		uint64_t _base;
		uint64_t _capacity;
		std::vector<Step> _steps;
		//! Free chunks at the end, as (offset, size).
		std::vector<std::pair<uint64_t, uint32_t>> _freeAfter;
	};
} // namespace

// Runs each script on a fresh allocator, checks the tiling after every step, and compares the free
// list at the end.
TEST(SimpleAllocator, Scripts)
{
	// Two traces. First fit: 60 bytes skip the 50-byte hole at 100 and go to 250, then 40 fit the
	// hole and leave 10 at 140 and 90 at 310. Aligned: from Base + 16 the next multiple of 64 is
	// 48 bytes on, so 100 bytes end at 148; in the 100-byte pool 48 + 60 = 108 does not fit.
	const std::vector<Script> scripts = {
		{"middle, first, last freed leave one chunk", Base, 300,
			{{Step::Allocate, 100, 0, 0, 0}, {Step::Allocate, 100, 0, 0, 100}, {Step::Allocate, 100, 0, 0, 200},
				{Step::Free, 0, 0, 1, 100}, {Step::Free, 0, 0, 0, 100}, {Step::Free, 0, 0, 2, 100}},
			{{0, 300}}},
		{"a bogus free changes nothing", Base, 256,
			{{Step::Allocate, 64, 0, 0, 0}, {Step::Free, 0, 0, -1, 0}},
			{{64, 192}}},
		{"a double free answers 0 the second time", Base, 256,
			{{Step::Allocate, 64, 0, 0, 0}, {Step::Free, 0, 0, 0, 64}, {Step::Free, 0, 0, 0, 0}},
			{{0, 256}}},
		{"first fit reuses the first hole large enough", Base, 400,
			{{Step::Allocate, 100, 0, 0, 0}, {Step::Allocate, 50, 0, 0, 100}, {Step::Allocate, 100, 0, 0, 150},
				{Step::Free, 0, 0, 1, 50}, {Step::Allocate, 60, 0, 0, 250}, {Step::Allocate, 40, 0, 0, 100}},
			{{140, 10}, {310, 90}}},
		{"full pool, then nothing fits", Base, 128,
			{{Step::Allocate, 128, 0, 0, 0}, {Step::Allocate, 1, 0, 0, -1}},
			{}},
		{"aligned at 16 mod 64 leaves 48 bytes before", Base + 16, 1024,
			{{Step::Aligned, 64, 100, 0, 48}},
			{{0, 48}, {148, 1024 - 148}}},
		{"aligned on an aligned chunk splits nothing before", Base, 1024,
			{{Step::Aligned, 64, 100, 0, 0}},
			{{100, 924}}},
		{"aligned that would not fit after rounding", Base + 16, 100,
			{{Step::Aligned, 64, 60, 0, -1}},
			{{0, 100}}},
		{"free merges with the left neighbour only", Base, 300,
			{{Step::Allocate, 100, 0, 0, 0}, {Step::Allocate, 100, 0, 0, 100}, {Step::Allocate, 100, 0, 0, 200},
				{Step::Free, 0, 0, 0, 100}, {Step::Free, 0, 0, 1, 100}},
			{{0, 200}}},
		{"free of the last with the pool's tail free", Base, 400,
			{{Step::Allocate, 100, 0, 0, 0}, {Step::Allocate, 100, 0, 0, 100}, {Step::Free, 0, 0, 1, 100}},
			{{100, 300}}},
	};

	for (const Script &script : scripts) {
		SCOPED_TRACE(script._name);
		SimpleAllocator allocator(script._base, script._capacity);
		std::vector<void *> results;
		for (const Step &step : script._steps) {
			if (step._kind == Step::Free) {
				// Seven bytes in lies inside the live 64-byte block of the script that uses it, so
				// free must match chunk starts, not ranges.
				void *address = (step._of < 0) ? at(script._base + 7) : results[step._of];
				EXPECT_EQ((int64_t) allocator.free(address), step._expect);
				// Frees fill a slot too, so that _of can index results by step number.
				results.push_back(nullptr);
			} else {
				SimpleAllocator::allocation_t result = (step._kind == Step::Allocate)
					? allocator.allocate(step._sizeOrAlignment)
					: allocator.alignedAllocate(step._sizeOrAlignment, step._size);
				// Failure must show in both halves of the result, the flag and the null pointer.
				if (step._expect < 0) {
					EXPECT_FALSE(result.second);
					EXPECT_EQ(result.first, nullptr);
				} else {
					EXPECT_TRUE(result.second);
					EXPECT_EQ(addressOf(result.first), script._base + step._expect);
				}
				results.push_back(result.first);
			}
			expectTiled(allocator);
		}
		std::vector<std::pair<uint64_t, uint32_t>> freeChunks;
		allocator.getFreeChunksList(freeChunks);
		// The list holds absolute addresses while the scripts give offsets. The comparison below
		// also fixes the order, which is ascending by address.
		for (auto &chunk : freeChunks)
			chunk.first -= script._base;
		EXPECT_EQ(freeChunks, script._freeAfter);
	}
}

// A free chunk recorded at the start of a live allocation (records that
// contradict each other): free answers 0 and keeps the allocation, so that
// what it did not free is not lost from both maps.
class ContradictingAllocator : public SimpleAllocator {
public:
	ContradictingAllocator() : SimpleAllocator(Base, 256)
	{
	}

	// Writes the free map directly and leaves the allocated map and _remaining as they were, which
	// makes the records disagree.
	void corrupt(uint64_t address, uint32_t size)
	{
		_freeChunks[address] = size;
	}
};

TEST(SimpleAllocator, ContradictionKeepsTheAllocation)
{
	ContradictingAllocator allocator;
	SimpleAllocator::allocation_t first = allocator.allocate(64);
	ASSERT_TRUE(first.second);
	// The allocation covers [0, 64) and the true free chunk is [64, 256); this adds a false
	// 16-byte free chunk at offset 0.
	allocator.corrupt(Base, 16);
	EXPECT_EQ(allocator.free(first.first), 0u);
	EXPECT_EQ(allocator.getAllocatedChunks().count(Base), 1u);
	// 256 - 64: neither the false 16 bytes nor the refused 64 were added.
	EXPECT_EQ(allocator.getRemaining(), 192u);
}

TEST(SimpleAllocator, GetBasePointer)
{
	SimpleAllocator allocator(Base, 1024);
	EXPECT_EQ(allocator.getBasePointer(Base, 1), 0u) << "nothing allocated";
	// These two take offsets [0, 100) and [100, 150); the rest of the pool stays free.
	ASSERT_TRUE(allocator.allocate(100).second);
	ASSERT_TRUE(allocator.allocate(50).second);

	struct Case {
		uint64_t _offset;
		size_t _size;
		int64_t _expect;
	};
	const std::vector<Case> cases = {
		{0, 100, 0},     // exactly the first chunk
		{0, 101, -1},    // longer than the chunk at that start
		{10, 20, 0},     // inside the first
		{10, 90, 0},     // to its end
		{10, 91, -1},    // past its end
		{100, 50, 100},  // the second
		{120, 10, 100},  // inside the second
		{150, 1, -1},    // free space
		{500, 1, -1},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c._offset);
		// Turns the table's -1 into the query's 0 for "no single chunk holds this range".
		const uint64_t expected = (c._expect < 0) ? 0 : Base + c._expect;
		EXPECT_EQ(allocator.getBasePointer(Base + c._offset, c._size), expected);
	}
}

TEST(SimpleAllocator, CanAllocate)
{
	SimpleAllocator allocator(Base, 300);
	ASSERT_TRUE(allocator.allocate(100).second);
	void *middle = allocator.allocate(100).first;
	ASSERT_TRUE(allocator.allocate(50).second);
	allocator.free(middle);
	// Free: [100, 200) and [250, 300).

	struct Case {
		const char *_name;
		std::vector<size_t> _sizes;
		std::vector<size_t> _remaining;
	};
	// The output lists the sizes that found no place, followed by a 0 if there is room for one. In
	// the last case 90 leaves 10 of the first hole, 20 leaves 30 of the second, and 40 fits
	// neither, although sizes are not reordered to help.
	const std::vector<Case> cases = {
		{"everything fits", {60, 40, 50}, {0}},
		{"one too many", {60, 40, 50, 10}, {10, 0}},
		{"none fits", {150, 200}, {150, 200}},
		{"input order, first fit", {90, 20, 40}, {40, 0}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c._name);
		// The filler is no size used here, so an entry that was not written shows up in the
		// comparison.
		std::vector<size_t> remaining(c._sizes.size(), 12345);
		allocator.canAllocate(c._sizes.data(), c._sizes.size(), remaining.data());
		// Only the expected entries are compared; what follows the closing 0 is left open.
		remaining.resize(c._remaining.size());
		EXPECT_EQ(remaining, c._remaining);
	}
	EXPECT_EQ(allocator.getRemaining(), 150u) << "canAllocate changes nothing";
	expectTiled(allocator);
}

TEST(SimpleAllocator, PrintMap)
{
	SimpleAllocator allocator(Base, 100);
	allocator.allocate(30);
	std::ostringstream out;
	allocator.printMap(out);
	// Only headings and totals are looked for, so the layout of the chunk lines may change freely.
	EXPECT_NE(out.str().find(" ALLOCATED CHUNKS"), std::string::npos);
	EXPECT_NE(out.str().find("| total allocated bytes 30"), std::string::npos);
	EXPECT_NE(out.str().find(" FREE CHUNKS"), std::string::npos);
	EXPECT_NE(out.str().find("| total free bytes 70"), std::string::npos);
}

TEST(SimpleAllocator, RandomisedTiling)
{
	for (unsigned seed = 1; seed <= 20; seed++) {
		SCOPED_TRACE(seed);
		std::mt19937 random(seed);
		// The base moves by 0, 16, 32 or 48 bytes with the seed, so aligned requests also meet
		// pools that start off a 64-byte boundary.
		SimpleAllocator allocator(Base + 16 * (seed % 4), 1 << 16);
		std::vector<void *> live;
		for (int step = 0; step < 400; step++) {
			const unsigned what = random() % 3;
			// With nothing live, a 0 falls through to the other branch and becomes an aligned
			// allocation.
			if (what == 0 && !live.empty()) {
				size_t index = random() % live.size();
				EXPECT_GT(allocator.free(live[index]), 0u);
				live.erase(live.begin() + index);
			} else {
				size_t size = 1 + random() % 2000;
				SimpleAllocator::allocation_t result = (what == 1)
					? allocator.allocate(size)
					: allocator.alignedAllocate((size_t) 1 << (random() % 8), size);
				// A full or fragmented pool may refuse a request; that is no failure, but the
				// tiling must still hold afterwards.
				if (result.second)
					live.push_back(result.first);
			}
			expectTiled(allocator);
			// Stops at the first broken step, as later ones would only repeat the damage.
			if (::testing::Test::HasFailure())
				return;
		}
		for (void *address : live)
			allocator.free(address);
		EXPECT_EQ(allocator.getRemaining(), allocator.getCapacity());
		// Whatever order the frees came in, merging must end in one chunk.
		EXPECT_EQ(allocator.getFreeChunks().size(), 1u);
	}
}

TEST(BufferManager, BumpsAndStaysUsedUp)
{
	char buffer[100];
	BufferManager manager(buffer, sizeof(buffer));
	EXPECT_EQ(manager.allocate(40), buffer);
	// 40 + 60 fills the 100 bytes exactly, which is still allowed.
	EXPECT_EQ(manager.allocate(60), buffer + 40);
	EXPECT_EQ(manager.allocate(1), nullptr);
	EXPECT_EQ(manager.allocate(0), nullptr) << "used up until reset";
	manager.reset();
	EXPECT_EQ(manager.allocate(100), buffer);
	manager.reset();
	// Adding SIZE_MAX to the position would wrap to just before it and look as if it fitted.
	EXPECT_EQ(manager.allocate(SIZE_MAX), nullptr) << "no wrap-around";
	// The refused request itself uses up the buffer: one byte fails here although none of the 100
	// was handed out.
	EXPECT_EQ(manager.allocate(1), nullptr);
	EXPECT_EQ(manager.getBaseAddress(), buffer);
}
