#include <cassert>
#include <tuple>
#include <utility>

#include "Tasktype.hpp"
#include "tasks/TaskInfoData.hpp"

Tasktype::task_type_map_t &Tasktype::getTasktypes()
{
	static task_type_map_t tasktypes;
	return tasktypes;
}

SpinLock &Tasktype::getLock()
{
	static SpinLock lock;
	return lock;
}

void Tasktype::registerTasktype(kordo_task_info_t *taskInfo)
{
	assert(taskInfo != nullptr && "taskInfo != nullptr");
	assert(taskInfo->implementations != nullptr && "taskInfo->implementations != nullptr");
	assert(taskInfo->implementations->declaration_source != nullptr
		&& "taskInfo->implementations->declaration_source != nullptr");
	TaskInfoData *taskInfoData = static_cast<TaskInfoData *>(taskInfo->task_type_data);
	assert(taskInfoData != nullptr && "taskInfoData != nullptr");

	// Numbers the types that the task-type registry left without a label;
	// guarded by the lock.
	static size_t numUnlabeledTasktypes = 0;

	std::lock_guard<SpinLock> guard(getLock());

	// The label comes from the task-type registry, which numbers an
	// unlabeled type once: the same record registered again, or two
	// records registered at once, keep their names and their entries.
	if (taskInfoData->getTasktypeStatistics() != nullptr)
		return;

	std::string label = taskInfoData->getTaskTypeLabel();
	if (label.empty())
		label = "Unlabeled" + std::to_string(numUnlabeledTasktypes++);

	auto entry = getTasktypes().emplace(std::piecewise_construct,
		std::forward_as_tuple(label, taskInfoData->getTaskDeclarationSource()), std::forward_as_tuple());
	taskInfoData->setTasktypeStatistics(&entry.first->second);
}
