#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lowlevel/SPSCQueue.hpp"
#include "lowlevel/SpinLock.hpp"

namespace {
	typedef SPSCQueue<size_t> queue_t;

	std::vector<size_t> drain(queue_t &queue)
	{
		std::vector<size_t> values;
		queue.consume_all([&](size_t value) { values.push_back(value); });
		return values;
	}
}

// The capacity is exact, whichever push fills it, and values leave in the
// order they came, across many laps of the ring and across the wrap of the
// indexes (a 32-bit word wraps after 2^32 tasks, an hour at a million a
// second).
TEST(SPSCQueueTest, HoldsExactlyItsCapacityInOrder)
{
	for (size_t firstIndex : {(size_t) 0, SIZE_MAX - 6}) {
		for (size_t capacity : {1, 2, 4, 64}) {
			SCOPED_TRACE("capacity " + std::to_string(capacity) + ", first index " + std::to_string(firstIndex));
			queue_t queue(capacity, firstIndex);
			size_t next = 0;
			size_t expected = 0;
			for (size_t lap = 0; lap < 3 * capacity + 5; ++lap) {
				EXPECT_TRUE(queue.empty());
				// Fill it with single and batch pushes alternately.
				size_t held = 0;
				while (held < capacity) {
					if ((lap + held) % 2 == 0) {
						ASSERT_TRUE(queue.push(next));
						++next;
						++held;
					} else {
						std::vector<size_t> batch(capacity);
						for (size_t i = 0; i < capacity; ++i)
							batch[i] = next + i;
						const size_t pushed = queue.push(batch.data(), batch.size());
						EXPECT_EQ(pushed, capacity - held);
						next += pushed;
						held += pushed;
					}
				}
				EXPECT_FALSE(queue.empty());
				EXPECT_FALSE(queue.push(next));
				EXPECT_EQ(queue.push(&next, 1), 0u);
				EXPECT_FALSE(queue.hasRoomHint());

				std::vector<size_t> values = drain(queue);
				ASSERT_EQ(values.size(), capacity);
				for (size_t value : values)
					EXPECT_EQ(value, expected++);
				EXPECT_TRUE(queue.hasRoomHint());
			}
			EXPECT_TRUE(drain(queue).empty());
		}
	}
}

// A producer that saw the ring full takes the consumer's index again: room
// made by a drain since is found by the next push, single or batch.
TEST(SPSCQueueTest, RoomMadeByADrainIsSeenByTheNextPush)
{
	queue_t queue(4);
	const size_t values[6] = {0, 1, 2, 3, 4, 5};
	EXPECT_EQ(queue.push(values, 6), 4u);
	EXPECT_FALSE(queue.push(values[4]));
	EXPECT_EQ(drain(queue).size(), 4u);
	EXPECT_TRUE(queue.push(values[4]));
	EXPECT_EQ(queue.push(values + 5, 1), 1u);
	EXPECT_EQ(drain(queue), (std::vector<size_t>{4, 5}));
}

// The runtime's use: producers serialised by a lock of their own, the
// consumer changing from thread to thread under another lock (the holder of
// the delegation lock of the moment), and producers that find the ring full
// waiting on the room hint.  Every value arrives once, and each producer's
// values in its order; a lapse in the ordering of the slots or of the
// producers' copy of the read index shows as a lost, duplicated or stale
// value, or as a race under ThreadSanitizer.
struct SPSCStressCase {
	const char *_label;
	size_t _capacity;
	size_t _producers;
	size_t _consumers;
	size_t _batch;
	size_t _firstIndex;
};

class SPSCQueueStressTest : public ::testing::TestWithParam<SPSCStressCase> {
};

TEST_P(SPSCQueueStressTest, EveryValueArrivesOnceInEachProducersOrder)
{
	const SPSCStressCase &c = GetParam();
	constexpr size_t ValuesPerProducer = 20000;
	const size_t total = c._producers * ValuesPerProducer;

	queue_t queue(c._capacity, c._firstIndex);
	SpinLock producerLock;
	std::mutex consumerLock;
	std::vector<size_t> lastOfProducer(c._producers, 0);
	std::vector<std::atomic<int>> arrivals(total);
	for (std::atomic<int> &a : arrivals)
		a.store(0);
	std::atomic<size_t> arrived(0);
	std::atomic<bool> disorder(false);

	// Values are producer * ValuesPerProducer + sequence + 1, so that 0
	// never arrives.
	auto consume = [&](size_t value) {
		if (value == 0 || value > total) {
			disorder.store(true);
			return;
		}
		const size_t producer = (value - 1) / ValuesPerProducer;
		if (value <= lastOfProducer[producer])
			disorder.store(true);
		lastOfProducer[producer] = value;
		arrivals[value - 1].fetch_add(1, std::memory_order_relaxed);
	};

	std::vector<std::thread> threads;
	for (size_t p = 0; p < c._producers; ++p) {
		threads.emplace_back([&, p]() {
			size_t sequence = 0;
			std::vector<size_t> batch(c._batch);
			while (sequence < ValuesPerProducer) {
				size_t count = (sequence % 3 == 0) ? 1 : c._batch;
				if (count > ValuesPerProducer - sequence)
					count = ValuesPerProducer - sequence;
				for (size_t i = 0; i < count; ++i)
					batch[i] = p * ValuesPerProducer + sequence + i + 1;
				size_t pushed = 0;
				while (pushed < count) {
					{
						std::lock_guard<SpinLock> guard(producerLock);
						if (count - pushed == 1)
							pushed += queue.push(batch[pushed]) ? 1 : 0;
						else
							pushed += queue.push(batch.data() + pushed, count - pushed);
					}
					while (pushed < count && !queue.hasRoomHint())
						std::this_thread::yield();
				}
				sequence += count;
			}
		});
	}
	for (size_t k = 0; k < c._consumers; ++k) {
		threads.emplace_back([&]() {
			while (arrived.load(std::memory_order_acquire) < total) {
				size_t got = 0;
				{
					std::lock_guard<std::mutex> guard(consumerLock);
					if (!queue.empty())
						got = queue.consume_all(consume);
				}
				if (got == 0)
					std::this_thread::yield();
				arrived.fetch_add(got, std::memory_order_release);
			}
		});
	}
	for (std::thread &t : threads)
		t.join();

	EXPECT_FALSE(disorder.load());
	EXPECT_TRUE(queue.empty());
	size_t wrong = 0;
	for (size_t i = 0; i < total; ++i) {
		if (arrivals[i].load() != 1 && ++wrong <= 5)
			ADD_FAILURE() << "value " << i + 1 << " arrived " << arrivals[i].load() << " times";
	}
	EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(Mixes, SPSCQueueStressTest, ::testing::Values(
	SPSCStressCase{"OneToOneTinyRing", 1, 1, 1, 1, 0},
	SPSCStressCase{"OneToOneBatches", 16, 1, 1, 5, 0},
	SPSCStressCase{"ProducersAndConsumersTakeTurns", 8, 3, 3, 4, 0},
	SPSCStressCase{"AcrossTheWrapOfTheIndexes", 8, 2, 2, 3, SIZE_MAX - 1000}),
	[](const ::testing::TestParamInfo<SPSCStressCase> &info) { return std::string(info.param._label); });
