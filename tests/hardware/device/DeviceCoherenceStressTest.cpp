// A randomised program over two mock devices and the host: 10,000 tasks
// (2,000 under ThreadSanitizer or emulation, 100 for unpinned polling under
// emulation) on overlapping regions of one buffer, each on a chosen place
// with one to three disjoint symbols read, written or both, with taskwaits
// between batches.  Every host byte and every value the tasks read must
// equal a sequential run's.  With pinned polling on four CPUs and without
// it on two.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "DeviceRuntime.hpp"
#include "SpawnedTypesEnvironment.hpp"
#include "lowlevel/ThreadSanitizer.hpp"
#include "support/EmulatedTestBuild.hpp"

using namespace DeviceTest;

namespace {
	struct Symbol {
		DataAccessType type;
		size_t first;
		size_t length;
	};

	struct TaskPlan {
		//! -1: the host; otherwise the device number.
		int place;
		std::vector<Symbol> symbols;
		//! Taskwait after this task.
		bool taskwaitAfter;
		unsigned copyDelay;
	};

	const size_t elements = 4096;

	std::vector<TaskPlan> plan(unsigned seed, size_t tasks)
	{
		std::mt19937 random(seed);
		std::vector<TaskPlan> result(tasks);
		for (TaskPlan &task : result) {
			task.place = (int) (random() % 3) - 1;
			const size_t count = 1 + random() % 3;
			// Disjoint symbols: sorted cut points inside one window.
			const size_t window = 8 + random() % 600;
			const size_t start = random() % (elements - window);
			std::vector<size_t> cuts;
			for (size_t i = 0; i < 2 * count; i++)
				cuts.push_back(start + random() % window);
			std::sort(cuts.begin(), cuts.end());
			for (size_t i = 0; i < count; i++) {
				const size_t first = cuts[2 * i];
				const size_t length = std::max<size_t>(1, cuts[2 * i + 1] - first);
				if (i > 0 && first < task.symbols.back().first + task.symbols.back().length)
					continue;
				const DataAccessType types[] = {READ_ACCESS_TYPE, WRITE_ACCESS_TYPE, READWRITE_ACCESS_TYPE};
				task.symbols.push_back(Symbol{types[random() % 3], first, length});
			}
			task.taskwaitAfter = (random() % 700 == 0);
			task.copyDelay = random() % 3;
		}
		return result;
	}

	//! The body of every task, on the host or through a translation table:
	//! reads fold into a value, which the writes then spread.
	uint32_t body(uint32_t id, const TaskPlan &task, uint32_t *buffer, kordo_address_translation_entry_t *table)
	{
		uint32_t value = id * 2654435761u;
		for (size_t s = 0; s < task.symbols.size(); s++) {
			const Symbol &symbol = task.symbols[s];
			if (symbol.type == WRITE_ACCESS_TYPE)
				continue;
			const uint32_t *data = translate(table, (int) s, &buffer[symbol.first]);
			for (size_t i = 0; i < symbol.length; i++)
				value = (value ^ data[i]) * 16777619u + (uint32_t) i;
		}
		for (size_t s = 0; s < task.symbols.size(); s++) {
			const Symbol &symbol = task.symbols[s];
			if (symbol.type == READ_ACCESS_TYPE)
				continue;
			uint32_t *data = translate(table, (int) s, &buffer[symbol.first]);
			for (size_t i = 0; i < symbol.length; i++)
				data[i] = (symbol.type == WRITE_ACCESS_TYPE) ? value + (uint32_t) i * 40503u : data[i] * 31u + value;
		}
		return value;
	}

	struct CoherenceCase {
		const char *name;
		bool pinnedPolling;
		size_t cpus;
	};

	class DeviceCoherence : public ::testing::TestWithParam<CoherenceCase> {
	};

	TEST_P(DeviceCoherence, RandomProgramMatchesASequentialRun)
	{
		const CoherenceCase &c = GetParam();
		// Fewer under emulation, where every thread switch costs milliseconds,
		// and under ThreadSanitizer, where 10,000 took four to six minutes a
		// case.  Unpinned polling blocks and wakes its service every 50 us,
		// two thread switches a pass, each of which costs milliseconds under
		// emulation: there 300 tasks took 85 s, against 30 s for 2,000 with
		// pinned polling.
		size_t tasks = (EmulatedTestBuild || ThreadSanitizerBuild) ? 2000 : 10000;
		if (EmulatedTestBuild && !c.pinnedPolling)
			tasks = 100;
		const std::vector<TaskPlan> program = plan(7, tasks);

		std::vector<uint32_t> initial(elements);
		for (size_t i = 0; i < elements; i++)
			initial[i] = (uint32_t) i * 7919u;

		std::vector<uint32_t> expected = initial;
		std::vector<uint32_t> expectedValues(tasks);
		for (size_t id = 0; id < tasks; id++)
			expectedValues[id] = body((uint32_t) id, program[id], expected.data(), nullptr);

		MockConfig config;
		config.pinnedPolling = c.pinnedPolling;
		DeviceRuntime runtime;
		if (!runtime.start(config, c.cpus, 2))
			GTEST_SKIP() << "needs two CPUs";

		static WorkType hostType(kordo_host_device, 4, "coherence-host");
		static WorkType deviceType(kordo_fpga_device, 4, "coherence-device");

		std::vector<uint32_t> buffer = initial;
		std::vector<uint32_t> values(tasks, 0);
		std::vector<long> placesUsed(3, 0);
		ASSERT_TRUE(runAsTask([&]() {
			for (size_t id = 0; id < tasks; id++) {
				const TaskPlan &task = program[id];
				Work *work = new Work();
				for (size_t s = 0; s < task.symbols.size(); s++) {
					const Symbol &symbol = task.symbols[s];
					work->accesses.push_back({symbol.type, &buffer[symbol.first], symbol.length * sizeof(uint32_t), (int) s});
				}
				uint32_t *data = buffer.data();
				uint32_t *slot = &values[id];
				const TaskPlan *taskPlan = &task;
				work->body = [id, taskPlan, data, slot](kordo_address_translation_entry_t *table) {
					*slot = body((uint32_t) id, *taskPlan, data, table);
				};
				if (task.place < 0) {
					submit(hostType, work);
				} else {
					mock(task.place)->copyDelayPolls = task.copyDelay;
					void *argsBlock = nullptr;
					void *created = nullptr;
					kordo_create_task(&deviceType.info, &deviceType.invocation, nullptr, sizeof(WorkArgs), &argsBlock, &created, 0, 0);
					((WorkArgs *) argsBlock)->work = work;
					((Task *) created)->setAccelAffinity(task.place);
					kordo_submit_task(created);
				}
				placesUsed[task.place + 1]++;
				if (task.taskwaitAfter)
					kordo_taskwait("coherence batch");
			}
			kordo_taskwait("coherence end");
		}, std::chrono::minutes(10)));

		EXPECT_GT(placesUsed[1], 0);
		EXPECT_GT(placesUsed[2], 0);
		EXPECT_GT(mock(0)->bodiesRun + mock(1)->bodiesRun, 0);
		EXPECT_GT(mock(0)->copies() + mock(1)->copies(), 0);
		size_t wrongValues = 0;
		for (size_t id = 0; id < tasks; id++)
			wrongValues += (values[id] != expectedValues[id]);
		EXPECT_EQ(wrongValues, 0u);
		size_t wrongElements = 0;
		for (size_t i = 0; i < elements; i++)
			wrongElements += (buffer[i] != expected[i]);
		EXPECT_EQ(wrongElements, 0u);
		// The final taskwait brought everything home and forgot the devices.
		EXPECT_TRUE(DeviceDirectoryInstance::instance->getIntervalMap().empty());
		EXPECT_EQ(mock(0)->heap().liveBlocks() + mock(1)->heap().liveBlocks(), 0u);

		runtime.stop();
	}

	INSTANTIATE_TEST_SUITE_P(Devices, DeviceCoherence, ::testing::Values(
		CoherenceCase{"pinned_four_cpus", true, 4},
		CoherenceCase{"unpinned_two_cpus", false, 2}),
		[](const ::testing::TestParamInfo<CoherenceCase> &info) { return std::string(info.param.name); });
}
