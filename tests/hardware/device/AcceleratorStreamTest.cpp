// Streams of deferred operations, the stream pool, events and the host
// accelerator's copies, driven pass by pass.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hardware/device/AcceleratorEvent.hpp"
#include "hardware/device/AcceleratorStream.hpp"
#include "hardware/device/AcceleratorStreamPool.hpp"
#include "hardware/device/HostAccelerator.hpp"
#include "hardware/places/ComputePlace.hpp"
#include "hardware/places/MemoryPlace.hpp"

namespace {
	typedef AcceleratorStream::predicate_t predicate_t;
	typedef AcceleratorStream::executor_t executor_t;

	//! What a scripted operation did, in order: "start <id>" when its
	//! executor ran, "poll <id>" at each evaluation of its predicate.
	struct Trace {
		std::vector<std::string> events;

		bool has(const std::string &event) const
		{
			for (const std::string &seen : events) {
				if (seen == event)
					return true;
			}
			return false;
		}

		int count(const std::string &event) const
		{
			int n = 0;
			for (const std::string &seen : events)
				n += (seen == event);
			return n;
		}
	};

	//! A predicate that answers false falsePolls times, then true.
	predicate_t scripted(Trace &trace, const std::string &id, int falsePolls)
	{
		return predicate_t([&trace, id, falsePolls, polls = 0]() mutable -> bool {
			trace.events.push_back("poll " + id);
			return polls++ >= falsePolls;
		});
	}

	executor_t scriptedExecutor(Trace &trace, const std::string &id, int falsePolls)
	{
		return executor_t([&trace, id, falsePolls]() -> predicate_t {
			trace.events.push_back("start " + id);
			return scripted(trace, id, falsePolls);
		});
	}

	//! Services until nothing is pending; the passes it took (-1 beyond
	//! limit).
	int passesUntilIdle(AcceleratorStream &stream, int limit = 1000)
	{
		int passes = 0;
		while (stream.streamPendingExecutors()) {
			if (passes == limit)
				return -1;
			stream.streamServiceLoop();
			passes++;
		}
		return passes;
	}

	struct OperationSpec {
		bool isExecutor;
		int falsePolls;
	};

	struct SequenceCase {
		const char *name;
		std::vector<OperationSpec> operations;
		//! Passes until the stream is idle: one per operation plus one per
		//! false answer.
		int passes;
	};

	void PrintTo(const SequenceCase &c, std::ostream *os)
	{
		*os << c.name;
	}

	class StreamSequence : public ::testing::TestWithParam<SequenceCase> {
	};

	// Only the first operation starts when it is added (to an idle stream);
	// each pass completes at most one operation and starts at most one, in
	// order.
	TEST_P(StreamSequence, StartsInOrderOnePerPass)
	{
		const SequenceCase &c = GetParam();
		Trace trace;
		AcceleratorStream stream;
		EXPECT_FALSE(stream.streamPendingExecutors());
		for (size_t i = 0; i < c.operations.size(); i++) {
			const std::string id = std::to_string(i);
			if (c.operations[i].isExecutor)
				stream.addOperation(scriptedExecutor(trace, id, c.operations[i].falsePolls));
			else
				stream.addOperation(scripted(trace, id, c.operations[i].falsePolls));
			// Started before addOperation returned only on an idle stream; a
			// predicate is never evaluated when it is added.
			EXPECT_EQ(trace.has("start " + id), i == 0 && c.operations[i].isExecutor) << "operation " << i;
			EXPECT_FALSE(trace.has("poll " + id)) << "operation " << i;
			EXPECT_TRUE(stream.streamPendingExecutors());
		}

		EXPECT_EQ(passesUntilIdle(stream), c.passes);
		EXPECT_GE(c.passes, (int) c.operations.size());

		// Each operation ran once, polled once per false answer plus once,
		// and no operation started before the one before it had completed.
		size_t position = 0;
		for (size_t i = 0; i < c.operations.size(); i++) {
			const std::string id = std::to_string(i);
			if (c.operations[i].isExecutor) {
				ASSERT_LT(position, trace.events.size());
				EXPECT_EQ(trace.events[position++], "start " + id);
			}
			for (int poll = 0; poll <= c.operations[i].falsePolls; poll++) {
				ASSERT_LT(position, trace.events.size());
				EXPECT_EQ(trace.events[position++], "poll " + id);
			}
		}
		EXPECT_EQ(position, trace.events.size());
	}

	INSTANTIATE_TEST_SUITE_P(Streams, StreamSequence, ::testing::Values(
		SequenceCase{"one_executor", {{true, 0}}, 1},
		SequenceCase{"one_predicate", {{false, 0}}, 1},
		SequenceCase{"three_at_once", {{true, 0}, {false, 0}, {true, 0}}, 3},
		SequenceCase{"slow_first", {{true, 3}, {true, 0}}, 5},
		SequenceCase{"slow_middle_predicate", {{true, 0}, {false, 2}, {true, 1}}, 6},
		SequenceCase{"eight_immediate", {{true, 0}, {true, 0}, {true, 0}, {true, 0}, {false, 0}, {false, 0}, {true, 0}, {true, 0}}, 8}),
		[](const ::testing::TestParamInfo<SequenceCase> &info) { return std::string(info.param.name); });

	// A predicate that never answers true holds back every later operation
	// of its stream, but listeners go on: they are drained independently,
	// several in one pass.
	TEST(Streams, StuckPredicateBlocksOperationsNotListeners)
	{
		Trace trace;
		AcceleratorStream stream;
		stream.addOperation(predicate_t([&trace]() -> bool {
			trace.events.push_back("poll stuck");
			return false;
		}));
		stream.addOperation(scriptedExecutor(trace, "later", 0));
		stream.streamAddEventListener(scripted(trace, "first listener", 0));
		stream.streamAddEventListener(scripted(trace, "second listener", 0));

		stream.streamServiceLoop();
		EXPECT_EQ(trace.count("poll first listener"), 1);
		EXPECT_EQ(trace.count("poll second listener"), 1);
		for (int pass = 0; pass < 20; pass++)
			stream.streamServiceLoop();
		EXPECT_FALSE(trace.has("start later"));
		EXPECT_EQ(trace.count("poll stuck"), 21);
		// Answered listeners are gone.
		EXPECT_EQ(trace.count("poll first listener"), 1);
		EXPECT_TRUE(stream.streamPendingExecutors());
	}

	// Listeners are drained in order up to the first one that answers false,
	// which stays at the front.
	TEST(Streams, ListenersStopAtTheFirstFalse)
	{
		Trace trace;
		AcceleratorStream stream;
		stream.streamAddEventListener(scripted(trace, "a", 0));
		stream.streamAddEventListener(scripted(trace, "b", 1));
		stream.streamAddEventListener(scripted(trace, "c", 0));
		stream.processEvents();
		EXPECT_EQ(trace.events, (std::vector<std::string>{"poll a", "poll b"}));
		stream.processEvents();
		EXPECT_EQ(trace.events, (std::vector<std::string>{"poll a", "poll b", "poll b", "poll c"}));
		EXPECT_FALSE(stream.streamPendingExecutors());
	}

	// Pending while only a listener waits; idle once it answers true.
	TEST(Streams, PendingWhileOnlyAListenerWaits)
	{
		Trace trace;
		AcceleratorStream stream;
		stream.streamAddEventListener(scripted(trace, "listener", 2));
		EXPECT_TRUE(stream.streamPendingExecutors());
		stream.streamServiceLoop();
		stream.streamServiceLoop();
		EXPECT_TRUE(stream.streamPendingExecutors());
		stream.streamServiceLoop();
		EXPECT_FALSE(stream.streamPendingExecutors());
	}

	// Operations and listeners may add to their own stream while they run:
	// an operation's addition waits behind it, a listener's joins the queue
	// (the taskwait predicate registers its listener so).
	TEST(Streams, OperationsAddToTheirOwnStream)
	{
		Trace trace;
		AcceleratorStream stream;
		stream.addOperation(executor_t([&]() -> predicate_t {
			trace.events.push_back("start outer");
			stream.addOperation(scriptedExecutor(trace, "inner", 0));
			return predicate_t([&]() -> bool {
				trace.events.push_back("poll outer");
				for (int i = 0; i < 8; i++)
					stream.streamAddEventListener(scripted(trace, "listener " + std::to_string(i), 0));
				return true;
			});
		}));
		EXPECT_FALSE(trace.has("start inner"));
		EXPECT_EQ(passesUntilIdle(stream), 2);
		EXPECT_EQ(trace.events[0], "start outer");
		EXPECT_EQ(trace.events[1], "poll outer");
		EXPECT_EQ(trace.events[2], "start inner");
		for (int i = 0; i < 8; i++)
			EXPECT_EQ(trace.count("poll listener " + std::to_string(i)), 1);
	}

	// The context callback runs after every state change: a start, a
	// completion, a listener done.
	TEST(Streams, ContextFollowsEveryStateChange)
	{
		int activations = 0;
		Trace trace;
		AcceleratorStream stream;
		stream.addContext([&activations]() { activations++; });
		stream.addOperation(scriptedExecutor(trace, "a", 1));
		EXPECT_EQ(activations, 1);
		stream.addOperation(scriptedExecutor(trace, "b", 0));
		EXPECT_EQ(activations, 1);
		stream.streamServiceLoop();
		EXPECT_EQ(activations, 1);
		// a completes, b starts.
		stream.streamServiceLoop();
		EXPECT_EQ(activations, 3);
		stream.streamAddEventListener(scripted(trace, "listener", 0));
		stream.streamServiceLoop();
		EXPECT_EQ(activations, 5);
	}

	// What a finished operation captured is let go at its completion, not
	// when the stream is destroyed (an allocation held until a copy ends).
	TEST(Streams, FinishedOperationReleasesItsCaptures)
	{
		std::shared_ptr<int> held = std::make_shared<int>(1);
		std::weak_ptr<int> watch = held;
		AcceleratorStream stream;
		stream.addOperation(predicate_t([held]() -> bool { return true; }));
		held.reset();
		EXPECT_FALSE(watch.expired());
		stream.streamServiceLoop();
		EXPECT_TRUE(watch.expired());
	}

	TEST(StreamPool, ZeroStreamsAreNeitherAvailableNorOngoing)
	{
		AcceleratorStreamPool pool(0, []() {});
		EXPECT_FALSE(pool.streamAvailable());
		EXPECT_FALSE(pool.ongoingStreams());
		pool.processStreams();
	}

	// Streams are handed out in order and come back to the end of the free
	// queue; every stream is serviced each pass, taken or not.
	TEST(StreamPool, TakeServiceAndRelease)
	{
		int activations = 0;
		AcceleratorStreamPool pool(2, [&activations]() { activations++; });
		EXPECT_TRUE(pool.streamAvailable());
		EXPECT_FALSE(pool.ongoingStreams());

		AcceleratorStream *first = pool.getStream();
		AcceleratorStream *second = pool.getStream();
		EXPECT_NE(first, second);
		EXPECT_FALSE(pool.streamAvailable());
		EXPECT_TRUE(pool.ongoingStreams());

		Trace trace;
		first->addOperation(scripted(trace, "first", 0));
		second->addOperation(scripted(trace, "second", 0));
		EXPECT_EQ(activations, 2);
		pool.processStreams();
		EXPECT_EQ(trace.events, (std::vector<std::string>{"poll first", "poll second"}));

		pool.releaseStream(second);
		EXPECT_TRUE(pool.ongoingStreams());
		pool.releaseStream(first);
		EXPECT_FALSE(pool.ongoingStreams());
		EXPECT_EQ(pool.getStream(), second);
		EXPECT_EQ(pool.getStream(), first);
	}

	// The host accelerator's copies start nothing and complete in the first
	// service pass; its allocations are the regions themselves.
	TEST(HostAcceleratorCopies, CompleteInTheFirstPass)
	{
		HostAccelerator host;
		char a = 'a', b = 'b';
		AcceleratorStream stream;
		stream.addOperation(host.copy_in(&a, &b, 1, nullptr));
		stream.streamServiceLoop();
		EXPECT_FALSE(stream.streamPendingExecutors());
		for (const Accelerator::executor_t &copy : {host.copy_out(&a, &b, 1, nullptr), host.copy_between(&a, 0, &b, 0, 1, nullptr)}) {
			stream.addOperation(copy);
			stream.streamServiceLoop();
			EXPECT_FALSE(stream.streamPendingExecutors());
		}
		EXPECT_EQ(a, 'a');

		EXPECT_FALSE(host.accel_allocate(16).second);
		char region[64];
		Accelerator::allocation_result_t allocation = host.createNewDeviceAllocation(DataAccessRegion(region, sizeof(region)));
		ASSERT_TRUE(allocation.second);
		EXPECT_EQ(allocation.first->getDeviceRegion(), DataAccessRegion(region, sizeof(region)));
		EXPECT_EQ(host.getComputePlace()->getIndex(), 0);
		EXPECT_EQ(host.getMemoryPlace()->getType(), kordo_host_device);
	}

	// Whole milliseconds between finish times; an event that has not
	// completed counts as finishing now.
	TEST(AcceleratorEvents, MillisecondsBetweenEvents)
	{
		AcceleratorEvent *completedWith = nullptr;
		AcceleratorEvent start([&completedWith](AcceleratorEvent *event) { completedWith = event; });
		AcceleratorEvent end([](AcceleratorEvent *) {});
		start.markCreated();
		start.markCompleted();
		EXPECT_EQ(completedWith, &start);
		EXPECT_TRUE(start.vendorEventQuery());
		EXPECT_GE(start.eventCreationUntilExecution_ms(), 0.0f);
		EXPECT_GE(start.getMillisBetweenEvents(end), 0.0f);
		EXPECT_EQ(start.getMillisBetweenEvents(&start), 0.0f);
	}
}
