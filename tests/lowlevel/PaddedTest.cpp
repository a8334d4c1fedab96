/*
 * Checks at compile time that Padded rounds a type up to whole lines, and at run time that the
 * wrapper still acts as the value it holds and that padded locks carry filler on both sides. A
 * wrong size stops the build before any test runs. The lock checks share one helper, which
 * compares the address of a wrapper with that of its inner lock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "lowlevel/Padded.hpp"
#include "lowlevel/PaddedSpinLock.hpp"
#include "lowlevel/PaddedTicketSpinLock.hpp"

namespace {
	template <size_t N>
	struct Bytes {
		char _bytes[N];
	};

	struct Point {
		int _x, _y;
		Point(int x, int y) : _x(x), _y(y)
		{
		}
	};
}

// Sizes hold on every target: the padding is computed, never assumed.
static_assert(sizeof(Padded<Bytes<1>, 64>) == 64, "");
static_assert(sizeof(Padded<Bytes<63>, 64>) == 64, "");
static_assert(sizeof(Padded<Bytes<64>, 64>) == 64, "no filler when already whole lines");
// One byte past a line costs another whole line: 65 bytes take 63 of filler.
static_assert(sizeof(Padded<Bytes<65>, 64>) == 128, "");
static_assert(sizeof(Padded<Bytes<128>, 64>) == 128, "");
static_assert(sizeof(Padded<Bytes<5>, 32>) == 32, "");
static_assert(sizeof(Padded<std::atomic<uint64_t>, 64>) == 64, "");

TEST(PaddedTest, IsTheWrappedValue)
{
	Padded<Point> point(3, 4);
	EXPECT_EQ(point._x, 3);
	EXPECT_EQ(point.get()._y, 4);

	Padded<std::atomic<uint64_t>> counter(7);
	counter = 9;
	EXPECT_EQ(counter.fetch_add(1), 9u);
	EXPECT_EQ(counter.load(), 10u);
}

TEST(PaddedTest, ArrayElementsStartOnConsecutiveLines)
{
	// The alignas places only the first slot; the others start on a line because the element size
	// is a multiple of 64, so slot 2 lies at offset 128.
	alignas(64) Padded<std::atomic<uint64_t>> slots[4] = {0, 1, 2, 3};
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(reinterpret_cast<uintptr_t>(&slots[i]) % 64, 0u);
		EXPECT_EQ(slots[i].load(), uint64_t(i));
	}
}

namespace {
	//! Bytes of the wrapper before and after the inner lock.
	template <typename WRAPPER, typename INNER>
	void expectIsolated(WRAPPER &wrapper, INNER &inner, size_t line)
	{
		const uintptr_t begin = reinterpret_cast<uintptr_t>(&wrapper);
		const uintptr_t lockBegin = reinterpret_cast<uintptr_t>(&inner);
		const size_t before = lockBegin - begin;
		// What remains after the leading filler and the lock: 127 - 63 - 1 = 63 for a one-byte
		// lock at offset 63 of a 127-byte wrapper.
		const size_t after = sizeof(WRAPPER) - before - sizeof(INNER);
		EXPECT_GE(before, line - sizeof(INNER));
		EXPECT_GE(after, line - sizeof(INNER));
	}
}

TEST(PaddedTest, PaddedLocksKeepFillerOnBothSides)
{
	PaddedSpinLock<64> spin;
	expectIsolated(spin, spin.getSpinLock(), 64);
	// A one-byte lock with 63 bytes each side shares no 64-byte line with a
	// neighbour, wherever the wrapper lies.
	EXPECT_EQ(sizeof(SpinLock), 1u);

	PaddedTicketSpinLock<int, 64> ticket;
	expectIsolated(ticket, ticket.getTicketLock(), 64);
	PaddedTicketSpinLock<unsigned short, 64> ticket16;
	expectIsolated(ticket16, ticket16.getTicketLock(), 64);
}
