#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hardware/device/fpga/FPGAAccelerator.hpp"
#include "hardware/device/fpga/FPGAReverseOffload.hpp"
#include "kordo.h"
#include "tasks/TaskInfoManager.hpp"

namespace {
	struct Record {
		kordo_task_implementation_info_t implementation = {};
		kordo_task_info_t info = {};

		explicit Record(const char *label, int device = kordo_host_device, const char *function = nullptr)
		{
			implementation.device_type_id = device;
			implementation.task_type_label = label;
			implementation.declaration_source = "TaskInfoManagerTest.cpp";
			implementation.device_function_name = function;
			info.implementation_count = 1;
			info.implementations = &implementation;
		}

		TaskInfoData *data() const
		{
			return (TaskInfoData *) info.task_type_data;
		}
	};

	// Records stay registered until the process ends, so like a program's
	// they must outlive it: a freed record's address could come back.
	template <typename... TS>
	Record &keep(TS... arguments)
	{
		static std::vector<std::unique_ptr<Record>> kept;
		kept.push_back(std::make_unique<Record>(arguments...));
		return *kept.back();
	}

	// Unlabeled numbers are process-wide; read the next one off a probe.
	unsigned int nextUnlabeledNumber()
	{
		Record &probe = keep(nullptr);
		kordo_register_task_info(&probe.info);
		return (unsigned int) std::stoul(probe.data()->getTaskTypeLabel().substr(9)) + 1;
	}
}

TEST(SimpleHashTest, KnownValues)
{
	struct Case {
		const char *text;
		uint32_t hash;
	};
	const Case cases[] = {
		{"", 0},
		{"a", 100},
		// h = 97 * 33 + 98 = 3299; 3299 + 103 = 3402.
		{"ab", 3402},
		// Bytes count as unsigned: 0xff is 255, not -1.
		{"\xff", 255 + 7},
	};
	for (const Case &c : cases)
		EXPECT_EQ(simple_hash_str(c.text), c.hash) << c.text;
}

TEST(TaskInfoManagerTest, LabelsAndSourceAreKept)
{
	Record &record = keep("labelled");
	kordo_register_task_info(&record.info);
	ASSERT_NE(record.data(), nullptr);
	EXPECT_EQ(record.data()->getTaskTypeLabel(), "labelled");
	EXPECT_EQ(record.data()->getTaskDeclarationSource(), "TaskInfoManagerTest.cpp");
	// Registration gives every type its monitoring statistics, monitoring
	// enabled or not.
	EXPECT_NE(record.data()->getTasktypeStatistics(), nullptr);
}

// Unlabeled types are numbered in registration order; registering one
// again changes nothing and consumes no number.
TEST(TaskInfoManagerTest, UnlabeledTypesAreNumbered)
{
	unsigned int next = nextUnlabeledNumber();
	Record &first = keep(nullptr);
	Record &second = keep(nullptr);
	TaskInfoData &firstData = TaskInfoManager::registerTaskInfo(&first.info);
	EXPECT_EQ(&TaskInfoManager::registerTaskInfo(&first.info), &firstData);
	TaskInfoManager::registerTaskInfo(&second.info);
	EXPECT_EQ(first.data()->getTaskTypeLabel(), "Unlabeled" + std::to_string(next));
	EXPECT_EQ(second.data()->getTaskTypeLabel(), "Unlabeled" + std::to_string(next + 1));
}

// Regression test: a record built where a registered one was (a record on
// the stack of an earlier test, say) starts with a null task_type_data, and
// the registry found the address already known and left it null: the
// monitoring registration that follows every registration then had no data
// to read.  The record keeps its entry and gets its data pointer back.
TEST(TaskInfoManagerTest, RecordAtAKnownAddressGetsItsData)
{
	Record &record = keep("reused-address");
	TaskInfoData &data = TaskInfoManager::registerTaskInfo(&record.info);
	record.info.task_type_data = nullptr;
	kordo_register_task_info(&record.info);
	EXPECT_EQ(record.data(), &data);
	EXPECT_EQ(data.getTaskTypeLabel(), "reused-address");
	EXPECT_NE(data.getTasktypeStatistics(), nullptr);
}

TEST(TaskInfoManagerTest, WalkIsInAddressOrder)
{
	// One allocation, so the three addresses are ordered as declared.
	static Record *records = new Record[3]{Record("walk-0"), Record("walk-1"), Record("walk-2")};
	for (int i = 2; i >= 0; --i)
		kordo_register_task_info(&records[i].info);

	std::vector<kordo_task_info_t *> seen;
	TaskInfoManager::processAllTaskInfos([&](kordo_task_info_t *info, TaskInfoData &data) {
		EXPECT_EQ(info->task_type_data, (void *) &data);
		if (info >= &records[0].info && info <= &records[2].info)
			seen.push_back(info);
	});
	std::vector<kordo_task_info_t *> expected = {&records[0].info, &records[1].info, &records[2].info};
	EXPECT_EQ(seen, expected);

	seen.clear();
	TaskInfoManager::processAllTaskInfos([&](kordo_task_info_t *info, TaskInfoData &) { seen.push_back(info); });
	EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end(), std::less<kordo_task_info_t *>()));
}

TEST(TaskInfoManagerTest, DeviceFunctionTables)
{
	Record &host = keep("host-offloaded", (int) kordo_host_device, "a");
	Record &fpga = keep("fpga", (int) kordo_fpga_device, "a");
	Record &broadcaster = keep("broadcaster", (int) kordo_broadcaster_device, "ab");
	kordo_register_task_info(&host.info);
	kordo_register_task_info(&fpga.info);
	kordo_register_task_info(&broadcaster.info);

	std::lock_guard<SpinLock> guard(TaskInfoManager::getLock());
	auto &reverse = FPGAReverseOffload::getReverseMap();
	auto &subtypes = FPGAAccelerator::getDeviceSubtypeMap();
	ASSERT_EQ(reverse.count((((uint64_t) 1) << 33) + 100), 1u);
	EXPECT_EQ(reverse[(((uint64_t) 1) << 33) + 100], &host.info);
	EXPECT_EQ(subtypes[&fpga.implementation], (((uint64_t) 1) << 32) + 100);
	EXPECT_EQ(subtypes[&broadcaster.implementation], (((uint64_t) 1) << 32) + 3402);
	EXPECT_EQ(subtypes.count(&host.implementation), 0u);
}

TEST(TaskInfoManagerTest, IncompleteRecordsStopTheProcess)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	Record fpga("nameless-fpga", kordo_fpga_device);
	EXPECT_DEATH(kordo_register_task_info(&fpga.info), "device_function_name");
	Record sourceless("sourceless");
	sourceless.implementation.declaration_source = nullptr;
	EXPECT_DEATH(kordo_register_task_info(&sourceless.info), "declaration_source");
	Record empty("empty");
	empty.info.implementations = nullptr;
	EXPECT_DEATH(kordo_register_task_info(&empty.info), "implementations");
}

// Registrations race from many threads, labelled and unlabeled, each type
// registered by several threads: every type gets exactly one entry, and the
// unlabeled numbers handed out are distinct and contiguous.
TEST(TaskInfoManagerStressTest, ConcurrentRegistration)
{
	const size_t threads = 8, types = 400;
	unsigned int first = nextUnlabeledNumber();
	std::vector<std::unique_ptr<Record>> records;
	for (size_t i = 0; i < types; ++i)
		records.push_back(std::make_unique<Record>((i % 2) ? "stress-labelled" : nullptr));
	// Kept registered: see keep.
	static std::vector<std::unique_ptr<Record>> *kept = new std::vector<std::unique_ptr<Record>>();

	std::vector<std::thread> workers;
	for (size_t t = 0; t < threads; ++t) {
		workers.emplace_back([&, t] {
			// Each thread walks the records from another start, so every
			// record is contended.
			for (size_t i = 0; i < types; ++i)
				kordo_register_task_info(&records[(i + t * 37) % types]->info);
			TaskInfoManager::processAllTaskInfos([](kordo_task_info_t *, TaskInfoData &) {});
		});
	}
	for (std::thread &worker : workers)
		worker.join();

	std::set<std::string> unlabeled;
	for (auto &record : records) {
		ASSERT_NE(record->data(), nullptr);
		EXPECT_EQ(&TaskInfoManager::registerTaskInfo(&record->info), record->data());
		if (record->implementation.task_type_label == nullptr)
			unlabeled.insert(record->data()->getTaskTypeLabel());
		else
			EXPECT_EQ(record->data()->getTaskTypeLabel(), "stress-labelled");
	}
	std::set<std::string> expected;
	for (size_t i = 0; i < types / 2; ++i)
		expected.insert("Unlabeled" + std::to_string(first + i));
	EXPECT_EQ(unlabeled, expected);
	for (auto &record : records)
		kept->push_back(std::move(record));
}
