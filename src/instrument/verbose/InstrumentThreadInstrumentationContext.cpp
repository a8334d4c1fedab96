#include <InstrumentThreadInstrumentationContext.hpp>

#include "executors/threads/WorkerThread.hpp"
#include "instrument/support/InstrumentThreadLocalSupport.hpp"

namespace Instrument {
	ThreadInstrumentationContext::ThreadInstrumentationContext(
		task_id_t const &taskId, compute_place_id_t const &computePlaceId, thread_id_t const &threadId
	) :
		_oldContext(getThreadLocalData()._context)
	{
		getThreadLocalData()._context = InstrumentationContext(taskId, computePlaceId, threadId);
	}

	ThreadInstrumentationContext::ThreadInstrumentationContext(task_id_t const &taskId) :
		_oldContext(getThreadLocalData()._context)
	{
		getThreadLocalData()._context = InstrumentationContext(taskId, _oldContext._computePlaceId, _oldContext._threadId);
	}

	ThreadInstrumentationContext::ThreadInstrumentationContext(compute_place_id_t const &computePlaceId) :
		_oldContext(getThreadLocalData()._context)
	{
		getThreadLocalData()._context = InstrumentationContext(_oldContext._taskId, computePlaceId, _oldContext._threadId);
	}

	ThreadInstrumentationContext::ThreadInstrumentationContext(thread_id_t const &threadId) :
		_oldContext(getThreadLocalData()._context)
	{
		getThreadLocalData()._context = InstrumentationContext(_oldContext._taskId, _oldContext._computePlaceId, threadId);
	}

	ThreadInstrumentationContext::ThreadInstrumentationContext(char const *externalThreadName) :
		_oldContext(getThreadLocalData()._context)
	{
		getThreadLocalData()._context = InstrumentationContext(externalThreadName);
	}

	ThreadInstrumentationContext::~ThreadInstrumentationContext()
	{
		getThreadLocalData()._context = _oldContext;
	}

	InstrumentationContext ThreadInstrumentationContext::get() const
	{
		return getCurrent();
	}

	InstrumentationContext ThreadInstrumentationContext::getCurrent()
	{
		WorkerThread *worker = WorkerThread::getCurrentWorkerThread();
		if (worker != nullptr)
			return worker->getInstrumentationData()._context;
		return getExternalThreadLocalData()._context;
	}

	void ThreadInstrumentationContext::updateComputePlace(compute_place_id_t const &computePlaceId)
	{
		getThreadLocalData()._context._computePlaceId = computePlaceId;
	}
}
