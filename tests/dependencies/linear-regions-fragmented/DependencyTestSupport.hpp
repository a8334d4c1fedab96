#ifndef KORDO_TESTS_DEPENDENCY_TEST_SUPPORT_HPP
#define KORDO_TESTS_DEPENDENCY_TEST_SUPPORT_HPP

// What the compiler would generate for test task types, and a small harness
// that drives the dependency engine the way the task model does: submit,
// run, finish, taskwait, dispose.

#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "dependencies/linear-regions-fragmented/CPUDependencyData.hpp"
#include "dependencies/linear-regions-fragmented/DataAccessRegistration.hpp"
#include "hardware/places/ComputePlace.hpp"
#include "hardware/places/MemoryPlace.hpp"
#include "dependencies/linear-regions-fragmented/ReductionSpecific.hpp"
#include "kordo/dependencies.h"
#include "tasks/Task.hpp"

namespace DependencyTest {
	struct Declaration {
		DataAccessType _type;
		bool _weak;
		void *_start;
		size_t _length;
		//! The task argument the access belongs to (the test task type has
		//! two).
		int _symbol = 0;
	};

	inline Declaration in(void *start, size_t length, bool weak = false)
	{
		return Declaration {READ_ACCESS_TYPE, weak, start, length};
	}

	inline Declaration out(void *start, size_t length, bool weak = false)
	{
		return Declaration {WRITE_ACCESS_TYPE, weak, start, length};
	}

	inline Declaration inout(void *start, size_t length, bool weak = false)
	{
		return Declaration {READWRITE_ACCESS_TYPE, weak, start, length};
	}

	inline Declaration concurrent(void *start, size_t length)
	{
		return Declaration {CONCURRENT_ACCESS_TYPE, false, start, length};
	}

	inline Declaration commutative(void *start, size_t length, bool weak = false)
	{
		return Declaration {COMMUTATIVE_ACCESS_TYPE, weak, start, length};
	}

	//! A sum of int64_t: the one reduction of the test task type.
	inline Declaration reduction(void *start, size_t length, bool weak = false)
	{
		return Declaration {REDUCTION_ACCESS_TYPE, weak, start, length};
	}

	const reduction_type_and_operator_index_t testReduction = RED_TYPE_LONG_LONG + RED_OP_ADDITION;

	inline void initializeTestReduction(void *priv, void *, size_t size)
	{
		for (size_t i = 0; i < size / sizeof(int64_t); i++)
			((int64_t *) priv)[i] = 0;
	}

	inline void combineTestReduction(void *out, void *in, size_t size)
	{
		for (size_t i = 0; i < size / sizeof(int64_t); i++)
			((int64_t *) out)[i] += ((int64_t *) in)[i];
	}

	struct TaskArgs;
	typedef std::function<void(Task *task, TaskArgs &args)> body_t;

	//! The arguments block of every test task.
	struct TaskArgs {
		std::vector<Declaration> _declarations;
		body_t _body;
		//! Set while the task waits in a taskwait with its own unit given up.
		std::atomic<bool> _blockedInTaskwait {false};
		std::atomic<bool> _wokenUp {false};
		int _id = -1;
		int _priority = 0;
		//! Declares instead of _declarations when set.
		std::function<void(void *handler)> _register;
		//! Filled before the body by an executor that translates reductions,
		//! one entry per argument.
		kordo_address_translation_entry_t _translation[2] = {{0, 0}, {0, 0}};
	};

	//! Declares one access through the linear registration functions.
	inline void registerDeclaration(void *handler, const Declaration &declaration)
	{
		switch (declaration._type) {
			case READ_ACCESS_TYPE:
				if (declaration._weak)
					kordo_register_weak_read_depinfo(handler, declaration._start, declaration._length, declaration._symbol);
				else
					kordo_register_read_depinfo(handler, declaration._start, declaration._length, declaration._symbol);
				break;
			case WRITE_ACCESS_TYPE:
				if (declaration._weak)
					kordo_register_weak_write_depinfo(handler, declaration._start, declaration._length, declaration._symbol);
				else
					kordo_register_write_depinfo(handler, declaration._start, declaration._length, declaration._symbol);
				break;
			case READWRITE_ACCESS_TYPE:
				if (declaration._weak)
					kordo_register_weak_readwrite_depinfo(handler, declaration._start, declaration._length, declaration._symbol);
				else
					kordo_register_readwrite_depinfo(handler, declaration._start, declaration._length, declaration._symbol);
				break;
			case CONCURRENT_ACCESS_TYPE:
				kordo_register_concurrent_depinfo(handler, declaration._start, declaration._length, declaration._symbol);
				break;
			case COMMUTATIVE_ACCESS_TYPE:
				if (declaration._weak)
					kordo_register_weak_commutative_depinfo(handler, declaration._start, declaration._length, declaration._symbol);
				else
					kordo_register_commutative_depinfo(handler, declaration._start, declaration._length, declaration._symbol);
				break;
			case REDUCTION_ACCESS_TYPE: {
				int length = (int) declaration._length;
				if (declaration._weak)
					kordo_register_region_weak_reduction_depinfo1(testReduction, 0, handler, declaration._symbol, "region", declaration._start, length, 0, length);
				else
					kordo_register_region_reduction_depinfo1(testReduction, 0, handler, declaration._symbol, "region", declaration._start, length, 0, length);
				break;
			}
			default:
				assert(false);
		}
	}

	inline void registerDepinfo(void *argsBlock, void *, void *handler)
	{
		TaskArgs *args = static_cast<TaskArgs *>(argsBlock);
		if (args->_register) {
			args->_register(handler);
			return;
		}
		for (const Declaration &declaration : args->_declarations)
			registerDeclaration(handler, declaration);
	}

	inline void getPriority(void *argsBlock, kordo_priority_t *priority)
	{
		*priority = static_cast<TaskArgs *>(argsBlock)->_priority;
	}

	inline void runBody(void *argsBlock, void *, kordo_address_translation_entry_t *)
	{
		(void) argsBlock;
	}

	//! One task type for every test task; the arguments block says what it
	//! declares and does.
	struct TestTaskType {
		kordo_task_implementation_info_t _implementation;
		kordo_task_info_t _info;
		void (*_reductionInitializers[1])(void *, void *, size_t) = {initializeTestReduction};
		void (*_reductionCombiners[1])(void *, void *, size_t) = {combineTestReduction};

		TestTaskType(const char *label = "test-task") :
			_implementation(), _info()
		{
			_implementation.device_type_id = kordo_host_device;
			_implementation.run = runBody;
			_implementation.task_type_label = label;
			_implementation.declaration_source = "DependencyTestSupport.hpp";
			_info.num_symbols = 2;
			_info.register_depinfo = registerDepinfo;
			_info.get_priority = getPriority;
			_info.implementation_count = 1;
			_info.implementations = &_implementation;
			_info.reduction_initializers = _reductionInitializers;
			_info.reduction_combiners = _reductionCombiners;
		}
	};

	inline TestTaskType &taskType()
	{
		static TestTaskType type;
		return type;
	}

	//! A task built in place as task creation would, owning its arguments.
	inline Task *createTask(Task *parent, TaskArgs *args, size_t flags = 0, kordo_task_info_t *info = nullptr)
	{
		Task *task = new Task(args, sizeof(TaskArgs), (info != nullptr) ? info : &taskType()._info, nullptr,
			parent, Instrument::task_id_t(), flags, TaskDataAccessesInfo(0), nullptr, nullptr);
		task->computePriority();
		return task;
	}

	inline void destroyTask(Task *task)
	{
		TaskArgs *args = static_cast<TaskArgs *>(task->getArgsBlock());
		delete task;
		delete args;
	}

	//! Disposal as the task model does it: up the parent chain while each
	//! unlink makes the parent disposable too.
	inline void disposeTask(Task *task)
	{
		while (task != nullptr) {
			Task *parent = task->getParent();
			bool parentDisposable = (parent != nullptr) && task->unlinkFromParent();
			destroyTask(task);
			task = parentDisposable ? parent : nullptr;
		}
	}
}

#endif // KORDO_TESTS_DEPENDENCY_TEST_SUPPORT_HPP
