#ifndef KORDO_READY_QUEUE_MAP_HPP
#define KORDO_READY_QUEUE_MAP_HPP

#include <cassert>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "TaskDeque.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"
#include "scheduling/ReadyQueue.hpp"
#include "tasks/Task.hpp"

//! One FIFO or LIFO list per task priority; the highest priority with tasks
//! gives the next task.
//!
//! A list that becomes empty leaves the map at once, so the map's first
//! entry always has a task and taking one never walks over empty levels,
//! however many priorities the run has used.  Its node is kept in _spareNodes
//! and reused, under the new priority, for the next level that appears: a
//! queue that keeps emptying and refilling allocates nothing once it has
//! reached its peak number of simultaneous levels.
class ReadyQueueMap : public ReadyQueue {
	typedef std::map<Task::priority_t, TaskDeque, std::greater<Task::priority_t>, TemplateAllocator<std::pair<const Task::priority_t, TaskDeque>>> ready_map_t;
	typedef ready_map_t::node_type node_t;

	//! Non-empty lists by decreasing priority.
	ready_map_t _readyMap;

	//! Nodes of emptied levels, each holding an empty list with its buffer.
	std::vector<node_t, TemplateAllocator<node_t>> _spareNodes;

	//! Tasks held over all priorities.
	size_t _numReadyTasks;

	inline TaskDeque &getList(Task::priority_t priority)
	{
		ready_map_t::iterator it = _readyMap.find(priority);
		if (it != _readyMap.end())
			return it->second;

		if (_spareNodes.empty())
			return _readyMap.emplace(priority, TaskDeque()).first->second;

		node_t node = std::move(_spareNodes.back());
		_spareNodes.pop_back();
		assert(node.mapped().empty());
		node.key() = priority;
		return _readyMap.insert(std::move(node)).position->second;
	}

public:
	ReadyQueueMap(SchedulingPolicy policy) : ReadyQueue(policy), _readyMap(), _spareNodes(), _numReadyTasks(0)
	{
	}

	~ReadyQueueMap()
	{
		assert(_numReadyTasks == 0);
		assert(_readyMap.empty());
	}

	inline void addReadyTask(Task *task, bool unblocked) override
	{
		assert(task != nullptr);
		TaskDeque &list = getList(task->getPriority());
		if (unblocked || _policy == LIFO_POLICY)
			list.push_front(task);
		else
			list.push_back(task);
		++_numReadyTasks;
	}

	inline Task *getReadyTask(ComputePlace *) override
	{
		if (_numReadyTasks == 0)
			return nullptr;

		// Only non-empty lists stay in the map.
		assert(!_readyMap.empty() && "a positive count with no list holding a task");
		ready_map_t::iterator it = _readyMap.begin();
		TaskDeque &list = it->second;
		assert(!list.empty());

		Task *result = list.front();
		assert(result != nullptr);
		list.pop_front();
		--_numReadyTasks;

		if (list.empty())
			_spareNodes.push_back(_readyMap.extract(it));

		return result;
	}

	inline size_t getNumReadyTasks() override
	{
		return _numReadyTasks;
	}

	//! The number of priority levels now holding tasks.
	inline size_t getNumPriorityLevels() const
	{
		return _readyMap.size();
	}
};

#endif // KORDO_READY_QUEUE_MAP_HPP
