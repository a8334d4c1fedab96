#ifndef KORDO_TASKLOOP_HPP
#define KORDO_TASKLOOP_HPP

#include <cstddef>

#include "Task.hpp"
#include "kordo/loop.h"

// A task that stands for a whole iteration space.  The source (made by
// kordo_create_loop) declares the accesses of the whole range and, when it
// runs, carves the range into chunks of grainsize iterations, one executor
// child per chunk; each executor runs the loop body once over its chunk.
//
// _bounds of a source is changed only by its own body, which runs on one
// worker; executors receive copies of their chunk's range.
class Taskloop : public Task {
public:
	typedef kordo_loop_bounds_t bounds_t;

private:
	bounds_t _bounds;
	bool _source;
	size_t _maxChildDeps;

public:
	//! Same arguments as Task; an executor until initialize makes it a
	//! source.
	Taskloop(
		void *argsBlock,
		size_t argsBlockSize,
		kordo_task_info_t *taskInfo,
		kordo_task_invocation_info_t *taskInvokationInfo,
		Task *parent,
		Instrument::task_id_t instrumentationTaskId,
		size_t flags,
		const TaskDataAccessesInfo &taskAccessInfo,
		void *taskCountersAddress,
		void *taskStatistics,
		void *symbolsAddress = nullptr
	) :
		Task(argsBlock, argsBlockSize, taskInfo, taskInvokationInfo, parent,
			instrumentationTaskId, flags, taskAccessInfo, taskCountersAddress, taskStatistics, symbolsAddress),
		_bounds(),
		_source(false),
		_maxChildDeps(0)
	{
		_bounds.lower_bound = 0;
		_bounds.upper_bound = 0;
		_bounds.grainsize = 0;
		_bounds.chunksize = 0;
	}

	//! Makes the task the source of the loop over [lowerBound, upperBound);
	//! a grainsize of 0 becomes max(iterations / total CPUs, 1).
	void initialize(size_t lowerBound, size_t upperBound, size_t grainsize, size_t chunksize);

	inline bounds_t &getBounds()
	{
		return _bounds;
	}

	inline const bounds_t &getBounds() const
	{
		return _bounds;
	}

	inline size_t getIterationCount() const
	{
		return _bounds.upper_bound - _bounds.lower_bound;
	}

	//! The number of chunks of grainsize iterations (0: the runtime's
	//! choice, as in initialize) that cover iterations.
	static size_t computeNumTasks(size_t iterations, size_t grainsize);

	inline size_t getMaxChildDependencies() const
	{
		return _maxChildDeps;
	}

	bool isTaskloopSource() const override
	{
		return _source;
	}

	void increaseMaxChildDependencies() override
	{
		if (_source)
			_maxChildDeps++;
	}

	//! An executor runs the loop body over its chunk; a source creates and
	//! submits executors until its range is empty.
	void body(kordo_address_translation_entry_t *translationTable = nullptr) override;

	//! register_depinfo over the task's range: the whole loop for a source,
	//! its chunk for an executor.
	void registerDependencies(bool discrete = false) override;
};

#endif // KORDO_TASKLOOP_HPP
