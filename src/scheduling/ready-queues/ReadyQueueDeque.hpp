#ifndef KORDO_READY_QUEUE_DEQUE_HPP
#define KORDO_READY_QUEUE_DEQUE_HPP

#include <cassert>

#include "TaskDeque.hpp"
#include "scheduling/ReadyQueue.hpp"

//! One double-ended queue in FIFO or LIFO discipline; unblocked tasks join
//! at the front whatever the policy.
class ReadyQueueDeque : public ReadyQueue {
	//! Tasks in leaving order, front first.
	TaskDeque _readyDeque;

	//! Tasks held.
	size_t _numReadyTasks;

public:
	ReadyQueueDeque(SchedulingPolicy policy) : ReadyQueue(policy), _readyDeque(), _numReadyTasks(0)
	{
	}

	~ReadyQueueDeque()
	{
		assert(_numReadyTasks == 0);
		assert(_readyDeque.empty());
	}

	inline void addReadyTask(Task *task, bool unblocked) override
	{
		assert(task != nullptr);
		if (unblocked || _policy == LIFO_POLICY)
			_readyDeque.push_front(task);
		else
			_readyDeque.push_back(task);
		++_numReadyTasks;
	}

	inline Task *getReadyTask(ComputePlace *) override
	{
		if (_numReadyTasks == 0)
			return nullptr;

		assert(!_readyDeque.empty());
		Task *result = _readyDeque.front();
		assert(result != nullptr);
		_readyDeque.pop_front();
		--_numReadyTasks;
		return result;
	}

	inline size_t getNumReadyTasks() override
	{
		return _numReadyTasks;
	}
};

#endif // KORDO_READY_QUEUE_DEQUE_HPP
