// The list that carries the verbose log's entries: every value pushed comes
// out exactly once, pop never mistakes a busy sub-queue for an empty one,
// push never waits for one, and a slot past the limit stops the process.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/ConcurrentUnorderedList.hpp"
#include "support/EmulatedTestBuild.hpp"

namespace {
	typedef ConcurrentUnorderedListSlotManager::Slot Slot;

	// The pop tests' observer: counts the busy sub-queues pop meets and,
	// after the chosen number, releases the lock the test holds.
	struct ReleasingObserver {
		static inline int _busySeen = 0;
		static inline int _releaseAfter = 0;
		static inline SpinLock *_held = nullptr;

		static void busySubQueue(int, size_t)
		{
			_busySeen++;
			if (_held != nullptr && _busySeen == _releaseAfter) {
				_held->unlock();
				_held = nullptr;
			}
		}
	};

	constexpr int Slots = 64;
	typedef ConcurrentUnorderedList<long, Slots, 2> list_t;
	typedef ConcurrentUnorderedList<long, Slots, 2, ReleasingObserver> observed_list_t;

	std::vector<long> consumeSlot(list_t &list, Slot const &slot)
	{
		std::vector<long> values;
		list.consume_all([&](long value, Slot const &from) {
			EXPECT_EQ(from, slot);
			values.push_back(value);
		}, slot);
		return values;
	}
}

TEST(ConcurrentUnorderedListTest, PopOnTwoEmptySubQueuesReturnsFalse)
{
	ConcurrentUnorderedListSlotManager manager(Slots, "test list");
	auto list = std::make_unique<list_t>(manager);
	Slot const slot = manager.getSlot();
	long value = -1;
	EXPECT_FALSE(list->pop(value, slot));
	EXPECT_EQ(value, -1);

	list->push(7, slot);
	EXPECT_TRUE(list->pop(value, slot));
	EXPECT_EQ(value, 7);
	EXPECT_FALSE(list->pop(value, slot));
}

// With sub-queue 0 held, pop must keep trying it rather than count it empty:
// it meets the busy lock, the observer releases it on the third meeting, and
// pop then finds the value that was behind it.
TEST(ConcurrentUnorderedListTest, PopRetriesABusySubQueue)
{
	ConcurrentUnorderedListSlotManager manager(Slots, "test list");
	auto list = std::make_unique<observed_list_t>(manager);
	Slot const slot = manager.getSlot();
	list->push(42, slot); // Into sub-queue 0: nobody holds it yet.

	SpinLock &lock = list->getSubQueueLock(slot, 0);
	lock.lock();
	ReleasingObserver::_busySeen = 0;
	ReleasingObserver::_releaseAfter = 3;
	ReleasingObserver::_held = &lock;

	long value = -1;
	EXPECT_TRUE(list->pop(value, slot));
	EXPECT_EQ(value, 42);
	EXPECT_EQ(ReleasingObserver::_busySeen, 3);
	EXPECT_EQ(ReleasingObserver::_held, nullptr);
	EXPECT_FALSE(list->pop(value, slot));
}

// A producer never waits for a busy sub-queue: with sub-queue 0 held, every
// push lands in sub-queue 1, where pop finds them in order, while 0 stays
// held.
TEST(ConcurrentUnorderedListTest, PushGoesRoundABusySubQueue)
{
	ConcurrentUnorderedListSlotManager manager(Slots, "test list");
	auto list = std::make_unique<list_t>(manager);
	Slot const slot = manager.getSlot();
	SpinLock &lock = list->getSubQueueLock(slot, 0);
	lock.lock();
	for (long value : {1, 2, 3})
		list->push(value, slot);

	std::vector<long> popped;
	long value;
	for (int i = 0; i < 3; i++) {
		ASSERT_TRUE(list->pop(value, slot));
		popped.push_back(value);
	}
	lock.unlock();
	EXPECT_EQ(popped, (std::vector<long>{1, 2, 3}));
	EXPECT_FALSE(list->pop(value, slot));
}

// Values of one slot that nobody else touches stay in push order; slots
// are visited from 0 on, and only those handed out.
TEST(ConcurrentUnorderedListTest, ConsumeAllTakesSlotsInOrderAndEachSlotInPushOrder)
{
	ConcurrentUnorderedListSlotManager manager(Slots, "test list");
	auto list = std::make_unique<list_t>(manager);
	Slot const first = manager.getSlot();
	Slot const second = manager.getSlot();
	for (long value : {20, 21, 22})
		list->push(value, second);
	for (long value : {10, 11, 12, 13})
		list->push(value, first);

	std::vector<std::pair<long, int>> seen;
	list->consume_all([&](long value, Slot const &slot) {
		seen.emplace_back(value, (int) slot);
	});
	std::vector<std::pair<long, int>> const expected = {
		{10, 0}, {11, 0}, {12, 0}, {13, 0}, {20, 1}, {21, 1}, {22, 1}};
	EXPECT_EQ(seen, expected);
	EXPECT_TRUE(consumeSlot(*list, first).empty());
}

// Growing a ring keeps the values and their order, also when the ring has
// wrapped round before it grows.
TEST(ConcurrentUnorderedListTest, RingsGrowWithoutLosingOrder)
{
	ConcurrentUnorderedListSlotManager manager(Slots, "test list");
	auto list = std::make_unique<list_t>(manager);
	Slot const slot = manager.getSlot();
	long value;
	long next = 0;
	long expectedNext = 0;
	// Push 10 and pop 6, 30 times: the ring wraps and grows repeatedly.
	for (int round = 0; round < 30; round++) {
		for (int i = 0; i < 10; i++)
			list->push(next++, slot);
		for (int i = 0; i < 6; i++) {
			ASSERT_TRUE(list->pop(value, slot));
			ASSERT_EQ(value, expectedNext++);
		}
	}
	std::vector<long> rest = consumeSlot(*list, slot);
	ASSERT_EQ((long) rest.size(), next - expectedNext);
	for (long v : rest)
		EXPECT_EQ(v, expectedNext++);
}

TEST(ConcurrentUnorderedListDeathTest, SlotPastTheLimitIsFatal)
{
	ConcurrentUnorderedListSlotManager manager(4, "test list");
	for (int i = 0; i < 4; i++)
		EXPECT_EQ((int) manager.getSlot(), i);
	EXPECT_EQ(manager.getUsedSlots(), 4);
	EXPECT_DEATH(manager.getSlot(), "test list: no free slot left; the limit is 4 slots");
}

// Producers and one collector at once, as the verbose log uses two lists:
// each producer takes a value from the free list of its slot (or makes a new
// one) and pushes it to the filled list; the collector takes everything out
// of the filled list and returns each value to the free list of the slot it
// came from.  Several producers share each slot, so pushes, pops and the
// collector contend on the same sub-queues.  What is delivered must be
// exactly what was pushed (as a multiset: nothing lost, nothing twice), every
// value at its own slot, and at the end every value made is in the free
// lists once.
class ConcurrentUnorderedListStressTest : public ::testing::TestWithParam<int> {
};

TEST_P(ConcurrentUnorderedListStressTest, ProducersAndCollectorDeliverEveryValueExactlyOnce)
{
	int const producers = GetParam();
	int const slots = std::max(1, producers / 2);
	long const rounds = EmulatedTestBuild ? 2000 : 40000;

	ConcurrentUnorderedListSlotManager manager(Slots, "test list");
	auto filled = std::make_unique<list_t>(manager);
	auto free = std::make_unique<list_t>(manager);
	std::vector<Slot> slotOf;
	for (int s = 0; s < slots; s++)
		slotOf.push_back(manager.getSlot());

	// A value is its maker's slot index times 2^24 plus a number: the
	// collector can tell the slot it belongs to.  Each producer writes only
	// its own element of these.
	std::vector<std::vector<long>> pushed(producers);
	std::vector<long> made(producers, 0);
	std::atomic<int> running(producers);
	std::vector<std::thread> threads;
	for (int p = 0; p < producers; p++) {
		threads.emplace_back([&, p] {
			int const s = p % slots;
			for (long round = 0; round < rounds; round++) {
				long value;
				if (!free->pop(value, slotOf[s]))
					value = ((long) s << 24) | ((long) p << 18) | made[p]++;
				filled->push(value, slotOf[s]);
				pushed[p].push_back(value);
			}
			running.fetch_sub(1, std::memory_order_release);
		});
	}

	std::vector<long> delivered;
	bool wrongSlot = false;
	auto collect = [&] {
		filled->consume_all([&](long value, Slot const &slot) {
			delivered.push_back(value);
			if (slotOf[value >> 24] != slot)
				wrongSlot = true;
			free->push(value, slot);
		});
	};
	while (running.load(std::memory_order_acquire) > 0)
		collect();
	for (std::thread &thread : threads)
		thread.join();
	collect();

	EXPECT_FALSE(wrongSlot);
	std::vector<long> allPushed;
	for (std::vector<long> const &values : pushed)
		allPushed.insert(allPushed.end(), values.begin(), values.end());
	std::sort(allPushed.begin(), allPushed.end());
	std::sort(delivered.begin(), delivered.end());
	EXPECT_EQ((long) delivered.size(), producers * rounds);
	EXPECT_TRUE(delivered == allPushed) << "the values delivered differ from those pushed";

	std::vector<long> values(delivered);
	values.erase(std::unique(values.begin(), values.end()), values.end());
	long totalMade = 0;
	for (long m : made)
		totalMade += m;
	EXPECT_EQ((long) values.size(), totalMade);
	std::vector<long> freeValues;
	free->consume_all([&](long value, Slot const &) {
		freeValues.push_back(value);
	});
	std::sort(freeValues.begin(), freeValues.end());
	EXPECT_TRUE(freeValues == values) << "the free lists do not hold every value once";
}

INSTANTIATE_TEST_SUITE_P(Producers, ConcurrentUnorderedListStressTest, ::testing::Values(1, 2, 4, 8),
	[](::testing::TestParamInfo<int> const &info) {
		return std::to_string(info.param) + "Producers";
	});
