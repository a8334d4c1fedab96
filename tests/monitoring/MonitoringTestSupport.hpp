#ifndef KORDO_TESTS_MONITORING_TEST_SUPPORT_HPP
#define KORDO_TESTS_MONITORING_TEST_SUPPORT_HPP

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "hardware-counters/SupportedHardwareCounters.hpp"
#include "kordo/task-info-registration.h"
#include "monitoring/MonitoredCounters.hpp"
#include "monitoring/TaskStatistics.hpp"
#include "monitoring/Tasktype.hpp"
#include "monitoring/TasktypeStatistics.hpp"
#include "support/Chrono.hpp"
#include "tasks/TaskInfoData.hpp"

// Small stand-ins for what monitoring meets in the runtime: a clock that
// moves only when told, task types registered as a program registers them,
// and tasks that carry just what the task monitor reads of a task.

//! The stopwatches' clock while installed: microseconds that tests set.
class FakeClock {
	static inline std::atomic<uint64_t> _now{0};

	static uint64_t read()
	{
		return _now.load(std::memory_order_relaxed);
	}

public:
	FakeClock(uint64_t start = 0)
	{
		_now.store(start, std::memory_order_relaxed);
		Chrono::setClock(&FakeClock::read);
	}

	~FakeClock()
	{
		Chrono::setClock(nullptr);
	}

	FakeClock(const FakeClock &) = delete;
	FakeClock &operator=(const FakeClock &) = delete;

	static void set(uint64_t now)
	{
		_now.store(now, std::memory_order_relaxed);
	}

	static void advance(uint64_t microseconds)
	{
		_now.fetch_add(microseconds, std::memory_order_relaxed);
	}

	static uint64_t now()
	{
		return read();
	}
};

//! The monitored counters for a scope (tests): the list set through the
//! seam, and none again after.
struct MonitoredCountersScope {
	MonitoredCountersScope(const std::vector<HWCounters::counters_t> &counters)
	{
		MonitoredCounters::set(counters);
	}

	~MonitoredCountersScope()
	{
		MonitoredCounters::reset();
	}
};

//! A task type as a program registers it.  Records stay registered until
//! the process ends, so they are kept (types()) rather than freed: a freed
//! record's address could come back as another type's.
struct FakeType {
	std::string label;
	std::string source;
	kordo_task_implementation_info_t implementation;
	kordo_task_info_t info;

	//! label null: an unlabeled type.
	FakeType(const char *typeLabel, const std::string &declarationSource) :
		label((typeLabel != nullptr) ? typeLabel : ""),
		source(declarationSource),
		implementation(),
		info()
	{
		implementation.device_type_id = kordo_host_device;
		implementation.task_type_label = (typeLabel != nullptr) ? label.c_str() : nullptr;
		implementation.declaration_source = source.c_str();
		info.implementation_count = 1;
		info.implementations = &implementation;
	}

	FakeType(const FakeType &) = delete;
	FakeType &operator=(const FakeType &) = delete;

	TaskInfoData *data() const
	{
		return (TaskInfoData *) info.task_type_data;
	}

	TasktypeStatistics &statistics() const
	{
		return *data()->getTasktypeStatistics();
	}

	//! The label monitoring knows the type by.
	std::string monitoringLabel() const
	{
		std::string found;
		const TasktypeStatistics *mine = data()->getTasktypeStatistics();
		Tasktype::processAllTasktypes([&](const std::string &typeLabel, const std::string &, TasktypeStatistics &statistics) {
			if (&statistics == mine)
				found = typeLabel;
		});
		return found;
	}

	//! A new type, registered as kordo_register_task_info does it.
	static FakeType &make(const char *typeLabel, const std::string &declarationSource = "MonitoringTest.cpp")
	{
		FakeType &type = unregistered(typeLabel, declarationSource);
		kordo_register_task_info(&type.info);
		return type;
	}

	//! A new type, not registered yet.
	static FakeType &unregistered(const char *typeLabel, const std::string &declarationSource = "MonitoringTest.cpp")
	{
		static std::deque<FakeType> types;
		types.emplace_back(typeLabel, declarationSource);
		return types.back();
	}
};

//! A task's counters as the monitor reads them.
struct FakeCounters {
	std::map<HWCounters::counters_t, uint64_t> values;

	uint64_t getAccumulated(HWCounters::counters_t counter) const
	{
		auto found = values.find(counter);
		return (found != values.end()) ? found->second : 0;
	}
};

//! What the task monitor reads of a task: its statistics area (a record
//! and its counter predictions), cost, parent, type and counters.
class FakeTask {
	std::vector<std::max_align_t> _area;
	FakeType *_type;
	FakeTask *_parent;
	size_t _cost;
	FakeCounters _counters;

public:
	//! withRecord: build the record here, as the facade's creation would.
	FakeTask(FakeType &type, FakeTask *parent = nullptr, size_t cost = 1, bool withRecord = true) :
		_area((sizeof(TaskStatistics) + TaskStatistics::getAllocationSize()) / sizeof(std::max_align_t) + 1),
		_type(&type),
		_parent(parent),
		_cost(cost),
		_counters()
	{
		if (withRecord)
			new (_area.data()) TaskStatistics((char *) _area.data() + sizeof(TaskStatistics));
	}

	FakeTask(const FakeTask &) = delete;
	FakeTask &operator=(const FakeTask &) = delete;

	TaskStatistics *getTaskStatistics()
	{
		return (TaskStatistics *) _area.data();
	}

	size_t getCost() const
	{
		return _cost;
	}

	FakeTask *getParent() const
	{
		return _parent;
	}

	TaskInfoData *getTaskInfoData() const
	{
		return _type->data();
	}

	const FakeCounters &getHardwareCounters() const
	{
		return _counters;
	}

	void setCounter(HWCounters::counters_t counter, uint64_t value)
	{
		_counters.values[counter] = value;
	}

	//! The raw bytes of the statistics area.
	unsigned char *area()
	{
		return (unsigned char *) _area.data();
	}

	size_t areaSize() const
	{
		return _area.size() * sizeof(std::max_align_t);
	}
};

#endif // KORDO_TESTS_MONITORING_TEST_SUPPORT_HPP
