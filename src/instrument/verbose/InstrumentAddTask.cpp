/*
 * Numbers new tasks and logs their creation and submission. enterCreateTask takes the number and
 * returns it, and the later hooks receive it back to label their lines. The markers show the
 * stage: "-->" on entry, "---" for steps in between and "<--" on exit. Each line's text is built
 * in a lambda given to logIf with the _verboseAddTask area.
 */
#include <atomic>

#include <InstrumentAddTask.hpp>

#include "InstrumentVerbose.hpp"
#include "kordo/task-info-registration.h"
#include "kordo/task-instantiation.h"
#include "tasks/Task.hpp"

namespace Instrument {
	using namespace Verbose;

	namespace {
		//! Task numbers, from 0 on, handed out whatever the areas.  Relaxed:
		//! they only need to be distinct.
		std::atomic<long int> _nextTaskId(0);
	}

	template <>
	task_id_t enterCreateTask<Backend>(
		kordo_task_info_t *taskInfo,
		kordo_task_invocation_info_t *taskInvokationInfo,
		size_t,
		bool,
		InstrumentationContext const &context
	) {
		// Outside the lambda, so a task gets its number even with the area off. fetch_add returns
		// the value before the addition: the first task is 0, the next 1.
		task_id_t const taskId(_nextTaskId.fetch_add(1, std::memory_order_relaxed));
		logIf(_verboseAddTask, context, [&](std::ostream &os) {
			os << " --> AddTask " << (long int) taskId;
			// Tested from the outside in, since each step reads through the pointer before it; a
			// task without a label is logged by number alone. Only the first implementation's
			// label is used.
			if (taskInfo != nullptr && taskInfo->implementations != nullptr
				&& taskInfo->implementations[0].task_type_label != nullptr)
				os << " " << taskInfo->implementations[0].task_type_label;
			if (taskInvokationInfo != nullptr && taskInvokationInfo->invocation_source != nullptr)
				os << " " << taskInvokationInfo->invocation_source;
		});
		return taskId;
	}

	template <>
	void createdArgsBlock<Backend>(
		task_id_t taskId,
		void *argsBlockPointer,
		size_t originalArgsBlockSize,
		size_t argsBlockSize,
		InstrumentationContext const &context
	) {
		logIf(_verboseAddTask, context, [&](std::ostream &os) {
			// The pointer is printed as an address; the block's contents are not read.
			os << " --- AddTask: created " << (long int) taskId << " argsblock:" << argsBlockPointer
				<< " " << originalArgsBlockSize << " bytes (before alignment fixup), "
				<< " " << argsBlockSize << " bytes (after alignment fixup)";
		});
	}

	template <>
	void createdTask<Backend>(void *task, task_id_t taskId, InstrumentationContext const &context)
	{
		logIf(_verboseAddTask, context, [&](std::ostream &os) {
			os << " --- AddTask: created " << (long int) taskId << " object:" << task;
			// The untyped pointer must refer to a Task, whose parent is read here. A task without
			// a parent gets no "parent:" part.
			Task const *parent = static_cast<Task const *>(task)->getParent();
			if (parent != nullptr)
				os << " parent:" << (long int) parent->getInstrumentationTaskId();
		});
	}

	template <>
	void exitSubmitTask<Backend>(task_id_t taskId, bool, InstrumentationContext const &context)
	{
		logIf(_verboseAddTask, context, [&](std::ostream &os) {
			os << " <-- AddTask " << (long int) taskId;
		});
	}
}
