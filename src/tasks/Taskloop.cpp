/*
 * Carries a loop from its stored range to its executed chunks, with _bounds as the state that each
 * step shares. A source needs initialize first, then registerDependencies while the range is still
 * whole, since body uses it up.
 */
#include <algorithm>
#include <cassert>

#include "LoopGenerator.hpp"
#include "Taskloop.hpp"
#include "executors/threads/CPUManager.hpp"
#include "support/MathSupport.hpp"

//! The grainsize the runtime chooses: the iterations spread over every CPU,
//! at least one per chunk.
static inline size_t defaultGrainsize(size_t iterations)
{
	size_t totalCPUs = CPUManager::getTotalCPUs();
	assert(totalCPUs > 0);
	// Rounding down can give more chunks than CPUs: 10 iterations on 4 CPUs give a grainsize of 2,
	// which computeNumTasks turns into 5 tasks.
	return std::max(iterations / totalCPUs, (size_t) 1);
}

void Taskloop::initialize(size_t lowerBound, size_t upperBound, size_t grainsize, size_t chunksize)
{
	_bounds.lower_bound = lowerBound;
	_bounds.upper_bound = upperBound;
	_bounds.grainsize = grainsize;
	_bounds.chunksize = chunksize;
	_source = true;

	// Must follow the stores above, because getIterationCount reads both limits from _bounds.
	if (grainsize == 0)
		_bounds.grainsize = defaultGrainsize(getIterationCount());
}

size_t Taskloop::computeNumTasks(size_t iterations, size_t grainsize)
{
	if (grainsize == 0)
		grainsize = defaultGrainsize(iterations);
	return MathSupport::ceil(iterations, grainsize);
}

void Taskloop::body(kordo_address_translation_entry_t *translationTable)
{
	if (!_source) {
		kordo_task_info_t *taskInfo = getTaskInfo();
		assert(taskInfo != nullptr);
		assert(taskInfo->implementation_count == 1);
		assert(hasCode());
		taskInfo->implementations[0].run(getArgsBlock(), (void *) &_bounds, translationTable);
		return;
	}

	// Ends only because each call takes its chunk out of _bounds, passed for that purpose; an
	// empty range creates no executor.
	while (getIterationCount() != 0)
		LoopGenerator::createTaskloopExecutor(this, _bounds, true);
}

void Taskloop::registerDependencies(bool)
{
	kordo_task_info_t *taskInfo = getTaskInfo();
	assert(taskInfo != nullptr);
	assert(taskInfo->register_depinfo != nullptr);
	taskInfo->register_depinfo(getArgsBlock(), (void *) &_bounds, this);
}
