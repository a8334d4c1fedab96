#ifndef KORDO_TESTS_SCHEDULER_TEST_SUPPORT_HPP
#define KORDO_TESTS_SCHEDULER_TEST_SUPPORT_HPP

#include <cstdint>
#include <memory>
#include <vector>

#include "kordo/devices.h"
#include "kordo/task-info-registration.h"
#include "tasks/Task.hpp"

// Real tasks for the scheduler's tests, with what a compiler would have
// generated written by hand: one task type per device type whose
// get_priority reads the priority from the arguments block.
class TestTasks {
	struct Args {
		kordo_priority_t _priority;
		uint32_t _id;
	};

	static void getPriority(void *argsBlock, kordo_priority_t *priority)
	{
		*priority = static_cast<Args *>(argsBlock)->_priority;
	}

	kordo_task_implementation_info_t _implementations[kordo_device_type_num];
	kordo_task_info_t _infos[kordo_device_type_num];
	std::vector<std::unique_ptr<Args>> _args;
	std::vector<std::unique_ptr<Task>> _tasks;

public:
	TestTasks() : _implementations(), _infos()
	{
		for (int type = 0; type < kordo_device_type_num; ++type) {
			_implementations[type].device_type_id = type;
			_implementations[type].task_type_label = "scheduler-test";
			_infos[type].num_symbols = 0;
			_infos[type].get_priority = &TestTasks::getPriority;
			_infos[type].implementation_count = 1;
			_infos[type].implementations = &_implementations[type];
		}
	}

	//! A ready task; its id is its creation number.
	Task *make(kordo_priority_t priority = 0, uint64_t deadline = 0, int deviceType = kordo_host_device, int accelAffinity = -1)
	{
		_args.emplace_back(new Args{priority, (uint32_t) _tasks.size()});
		Task *task = new Task(_args.back().get(), sizeof(Args), &_infos[deviceType], nullptr, nullptr,
			Instrument::task_id_t(), 0, TaskDataAccessesInfo(0), nullptr, nullptr);
		task->computePriority();
		task->setDeadline(deadline);
		task->setAccelAffinity(accelAffinity);
		_tasks.emplace_back(task);
		return task;
	}

	//! Makes count host tasks of priority 0.
	std::vector<Task *> makeMany(size_t count)
	{
		std::vector<Task *> tasks;
		for (size_t i = 0; i < count; ++i)
			tasks.push_back(make());
		return tasks;
	}

	static uint32_t id(Task *task)
	{
		return static_cast<Args *>(task->getArgsBlock())->_id;
	}

	size_t size() const
	{
		return _tasks.size();
	}
};

#endif // KORDO_TESTS_SCHEDULER_TEST_SUPPORT_HPP
