// Many threads emitting at once: each stream must be well formed, hold
// exactly its own thread's events in emission order, and be in clock order,
// with buffer writes (full buffers and explicit flushes) anywhere in between.

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "lumo/support/LumoTestSupport.hpp"
#include "lumo/support/TempDir.hpp"
#include "lumo/support/TraceReader.hpp"

namespace {

constexpr uint32_t eventsPerThread = 200000;

class LumoManyThreads : public ::testing::TestWithParam<int> {
};

// Payload sizes cycle through every encodable one: 0 and 2 to 16 bytes.
size_t payloadSizeOf(uint32_t seq)
{
	size_t choice = seq % 16;
	return choice == 0 ? 0 : choice + 1;
}

TEST_P(LumoManyThreads, EachStreamIsItsThreadsInClockOrder)
{
	const int threads = GetParam();
	TempDir dir;
	expectClean(runInChild([threads] {
		lumo_proc_init(1, "stress", 1);
		std::atomic<int> waiting{threads};
		std::vector<std::thread> pool;
		for (int t = 0; t < threads; t++) {
			pool.emplace_back([t, &waiting] {
				lumo_thread_init(100 + t);
				// Start together, so that the threads really emit at once.
				waiting.fetch_sub(1, std::memory_order_relaxed);
				while (waiting.load(std::memory_order_relaxed) > 0)
					std::this_thread::yield();
				for (uint32_t seq = 0; seq < eventsPerThread; seq++) {
					lumo_ev ev;
					memset(&ev, 0, sizeof(ev));
					lumo_ev_set_mcv(&ev, "S..");
					ev.header.value = (uint8_t) ('a' + t % 26);
					lumo_ev_set_clock(&ev, lumo_clock_now());
					size_t size = payloadSizeOf(seq);
					if (size > 0) {
						uint8_t payload[16] = {};
						memcpy(payload, &seq, std::min<size_t>(size, 4));
						lumo_payload_add(&ev, payload, (int) size);
					}
					lumo_ev_emit(&ev);
					if (seq % 30011 == (uint32_t) t)
						lumo_flush();
				}
				lumo_flush();
				lumo_thread_free();
			});
		}
		for (std::thread &thread : pool)
			thread.join();
		lumo_proc_fini();
	}, dir.path(), {{"LUMO_TRACEDIR", "trace"}}));

	std::vector<trace::Stream> streams = trace::readTrace(dir / "trace");
	ASSERT_EQ(streams.size(), (size_t) threads);
	for (const trace::Stream &stream : streams) {
		int tid = stream.metadata["lumo"]["tid"].get<int>();
		int t = tid - 100;
		ASSERT_GE(t, 0);
		ASSERT_LT(t, threads);
		EXPECT_EQ(stream.metadata["lumo"]["finished"], 1);
		uint32_t seq = 0;
		size_t writes = 0;
		for (size_t i = 0; i < stream.events.size(); i++) {
			const trace::Event &event = stream.events[i];
			if (i > 0) {
				ASSERT_LE(stream.events[i - 1].clock, event.clock) << "tid " << tid << " event " << i;
			}
			if (event.mcv == "OF[" || event.mcv == "OF]") {
				writes += event.mcv == "OF[";
				continue;
			}
			ASSERT_EQ(event.mcv, std::string("S.") + (char) ('a' + t % 26)) << "tid " << tid << " event " << i;
			size_t size = payloadSizeOf(seq);
			ASSERT_EQ(event.payload.size(), size) << "tid " << tid << " event " << i;
			if (size >= 4) {
				ASSERT_EQ(event.field<uint32_t>(0), seq);
			} else if (size > 0) {
				ASSERT_EQ(event.field<uint16_t>(0), (uint16_t) seq);
			}
			seq++;
		}
		EXPECT_EQ(seq, eventsPerThread) << "tid " << tid;
		// Six explicit flushes whose pairs were written, and full buffers.
		EXPECT_GE(writes, 7u) << "tid " << tid;
	}
}

INSTANTIATE_TEST_SUITE_P(Lumo, LumoManyThreads, ::testing::Values(1, 4, 16));

} // namespace
