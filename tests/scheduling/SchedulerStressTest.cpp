#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SchedulerTestSupport.hpp"
#include "hardware/places/CPU.hpp"
#include "scheduling/schedulers/HostScheduler.hpp"

// Many producers and consumers through the synchronised host scheduler:
// every task must be delivered exactly once.
//
// Thread counts stay small: every thread spins, and a preempted lock
// holder stalls the rest on a loaded machine.
//
// Consumers play the workers, one per CPU; each also makes new tasks ready
// on its own CPU (as a finishing task releases its successors).  External
// producers play threads of the program, more of them than CPUs, adding
// with no compute place through the one add queue they all share.  Add
// queues are small (4 x CPUs), so producers often find them full and drain
// through the delegation lock themselves.

namespace {
	// The host scheduler over CPUs of the test's own.  A server that found
	// nothing leaves after one pass, so consumers keep asking; or, with
	// keepServing, it serves pass after pass as a host server on an owned
	// CPU does, until every task was delivered, once its own consumer has
	// made all its tasks ready.  A worker of the runtime makes tasks ready
	// while it runs one, never while it serves; a consumer here makes its
	// own between two requests, so a server that kept serving before it
	// made them all could wait for tasks that only its own thread makes.
	class TestHostScheduler : public HostScheduler {
		const std::vector<std::unique_ptr<CPU>> &_cpus;
		const bool _keepServing;
		const std::atomic<bool> &_allDelivered;

		//! Tasks each CPU's consumer has still to make ready; element i is
		//! touched only by the consumer of CPU i, which is also the only
		//! server that asks about CPU i.
		const std::vector<size_t> &_stillToMake;

	public:
		std::atomic<size_t> _postCalls{0};

		TestHostScheduler(const std::vector<std::unique_ptr<CPU>> &cpus, const HostQueueLayout &layout,
			bool enablePriority, size_t busyIterations, bool keepServing, const std::atomic<bool> &allDelivered,
			const std::vector<size_t> &stillToMake) :
			HostScheduler(cpus.size(), FIFO_POLICY, enablePriority, layout, layout._numQueues, busyIterations),
			_cpus(cpus),
			_keepServing(keepServing),
			_allDelivered(allDelivered),
			_stillToMake(stillToMake)
		{
		}

		ComputePlace *getComputePlace(uint64_t index) const override
		{
			return _cpus[index].get();
		}

		bool mustStopServingTasks(ComputePlace *computePlace) const override
		{
			return !_keepServing || _stillToMake[(size_t) computePlace->getIndex()] > 0
				|| _allDelivered.load(std::memory_order_acquire);
		}

		void postServingTasks(ComputePlace *, Task *) override
		{
			_postCalls.fetch_add(1, std::memory_order_relaxed);
		}
	};

	struct StressCase {
		const char *_label;
		size_t _cpus;
		size_t _numaNodes;
		size_t _externalProducers;
		size_t _tasksPerExternal;
		size_t _tasksPerConsumer;
		bool _priority;
		size_t _busyIterations;
		bool _keepServing;
	};
}

class SchedulerStressTest : public ::testing::TestWithParam<StressCase> {
};

TEST_P(SchedulerStressTest, EveryTaskDeliveredExactlyOnce)
{
	const StressCase &c = GetParam();

	std::vector<uint64_t> distances(c._numaNodes * c._numaNodes, 20);
	for (size_t i = 0; i < c._numaNodes; ++i)
		distances[i * c._numaNodes + i] = 10;
	HostQueueLayout layout;
	layout._numQueues = c._numaNodes;
	layout._validNodes = std::vector<bool>(c._numaNodes, true);
	layout._distances = distances.data();

	std::vector<std::unique_ptr<CPU>> cpus;
	for (size_t i = 0; i < c._cpus; ++i)
		cpus.emplace_back(new CPU(0, i, i % c._numaNodes));

	const size_t total = c._externalProducers * c._tasksPerExternal + c._cpus * c._tasksPerConsumer;
	TestTasks factory;
	std::vector<Task *> tasks;
	for (size_t i = 0; i < total; ++i)
		tasks.push_back(factory.make((long) (i % 5)));
	std::vector<std::atomic<int>> deliveries(total);
	for (std::atomic<int> &d : deliveries)
		d.store(0);

	std::atomic<size_t> delivered(0);
	std::atomic<bool> allDelivered(false);
	std::vector<size_t> stillToMake(c._cpus, c._tasksPerConsumer);
	{
		TestHostScheduler scheduler(cpus, layout, c._priority, c._busyIterations, c._keepServing, allDelivered,
			stillToMake);
		std::vector<std::thread> threads;

		size_t next = 0;
		for (size_t p = 0; p < c._externalProducers; ++p) {
			const size_t first = next;
			next += c._tasksPerExternal;
			threads.emplace_back([&, first]() {
				for (size_t i = 0; i < c._tasksPerExternal; ++i) {
					// Some unblocked, some in batches of two.
					if (i % 7 == 3 && i + 1 < c._tasksPerExternal) {
						scheduler.addReadyTasks(&tasks[first + i], 2, nullptr, CHILD_TASK_HINT);
						++i;
					} else {
						scheduler.addReadyTask(tasks[first + i], nullptr, (i % 3 == 0) ? UNBLOCKED_TASK_HINT : NO_HINT);
					}
				}
			});
		}

		for (size_t w = 0; w < c._cpus; ++w) {
			const size_t first = next;
			next += c._tasksPerConsumer;
			threads.emplace_back([&, w, first]() {
				CPU *cpu = cpus[w].get();
				size_t made = 0;
				while (delivered.load(std::memory_order_acquire) < total) {
					if (made < c._tasksPerConsumer) {
						scheduler.addReadyTask(tasks[first + made++], cpu, SIBLING_TASK_HINT);
						stillToMake[w] = c._tasksPerConsumer - made;
					}

					Task *task = scheduler.getReadyTask(cpu);
					if (task != nullptr) {
						deliveries[TestTasks::id(task)].fetch_add(1, std::memory_order_relaxed);
						if (delivered.fetch_add(1, std::memory_order_acq_rel) + 1 == total)
							allDelivered.store(true, std::memory_order_release);
					}
				}
			});
		}

		for (std::thread &t : threads)
			t.join();

		EXPECT_GT(scheduler._postCalls.load(), 0u);
		EXPECT_FALSE(scheduler.isServingTasks());
	}

	EXPECT_EQ(delivered.load(), total);
	size_t wrong = 0;
	for (size_t i = 0; i < total; ++i) {
		if (deliveries[i].load() != 1) {
			if (++wrong <= 5)
				ADD_FAILURE() << "task " << i << " delivered " << deliveries[i].load() << " times";
		}
	}
	EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(Mixes, SchedulerStressTest, ::testing::Values(
	StressCase{"OneCPUManyProgramThreads", 1, 1, 5, 2000, 500, true, 0, false},
	StressCase{"FourCPUsTwoNodes", 4, 2, 3, 2000, 2000, true, 0, false},
	StressCase{"TwoCPUsTwoNodesNoPriority", 2, 2, 5, 1000, 1000, false, 0, false},
	StressCase{"ThreeCPUsBusyBudget", 3, 1, 4, 1500, 1000, true, 50, false},
	// The server's own passes: drains within a pass and before it leaves,
	// and the waiters it serves on the way out.
	StressCase{"FourCPUsServerKeepsServing", 4, 1, 3, 2000, 2000, true, 0, true},
	StressCase{"ThreeCPUsTwoNodesServerKeepsServingBusyBudget", 3, 2, 4, 1500, 1000, false, 50, true},
	// A server still making its own tasks: consumer B makes task t and
	// asks; A, serving on, drains t before B's request is in line and
	// takes t itself, so it leaves and hands the lock to B.  B finds
	// nothing, and every task not yet delivered is one that B has still
	// to make: were B to keep serving, it would wait for them for ever,
	// releasing A empty-handed after each budget.  No program threads, so
	// only the consumers' own tasks remain at the end of every run.
	StressCase{"TwoCPUsServerStillMakingItsOwnTasks", 2, 1, 0, 0, 2000, false, 50, true}),
	[](const ::testing::TestParamInfo<StressCase> &info) { return std::string(info.param._label); });
