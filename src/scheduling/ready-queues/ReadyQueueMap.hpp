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
//! A list that becomes empty leaves the map at once, so that taking a task
//! never walks over empty levels, however many priorities the run has used;
//! its node is kept in _spareNodes and reused, under the new priority, for
//! the next level that appears: a queue that keeps emptying and refilling
//! allocates nothing once it has reached its peak number of simultaneous
//! levels.  The one exception is the level the last task joined (_lastList):
//! tasks come in runs of one priority (most programs use none), so it stays
//! even when empty, and a run finds its list without a search and without
//! leaving and re-entering the map each time the queue drains.  At most one
//! level, that one, is ever empty.
class ReadyQueueMap : public ReadyQueue {
	typedef std::map<Task::priority_t, TaskDeque, std::greater<Task::priority_t>, TemplateAllocator<std::pair<const Task::priority_t, TaskDeque>>> ready_map_t;
	typedef ready_map_t::node_type node_t;

	//! Lists by decreasing priority; none is empty but _lastList.
	ready_map_t _readyMap;

	//! Nodes of emptied levels, each holding an empty list with its buffer.
	std::vector<node_t, TemplateAllocator<node_t>> _spareNodes;

	//! Tasks held over all priorities.
	size_t _numReadyTasks;

	//! The level of _lastPriority, which the last task joined; null before
	//! the first.
	TaskDeque *_lastList;
	Task::priority_t _lastPriority;

	//! Moves the empty level of priority out of the map into the spares.
	inline void retire(Task::priority_t priority)
	{
		ready_map_t::iterator it = _readyMap.find(priority);
		assert(it != _readyMap.end());
		assert(it->second.empty());
		_spareNodes.push_back(_readyMap.extract(it));
	}

	inline TaskDeque &getList(Task::priority_t priority)
	{
		if (_lastList != nullptr) {
			if (_lastPriority == priority)
				return *_lastList;
			if (_lastList->empty())
				retire(_lastPriority);
		}
		_lastPriority = priority;
		_lastList = &findOrAddList(priority);
		return *_lastList;
	}

	inline TaskDeque &findOrAddList(Task::priority_t priority)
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
	ReadyQueueMap(SchedulingPolicy policy) :
		ReadyQueue(policy), _readyMap(), _spareNodes(), _numReadyTasks(0), _lastList(nullptr), _lastPriority(0)
	{
	}

	~ReadyQueueMap()
	{
		assert(_numReadyTasks == 0);
		assert(_readyMap.empty() || (_readyMap.size() == 1 && _lastList != nullptr && _lastList->empty()));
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

		assert(!_readyMap.empty() && "a positive count with no list holding a task");
		ready_map_t::iterator it = _readyMap.begin();
		if (it->second.empty()) {
			// The kept level of the last task; every other one has tasks.
			assert(&it->second == _lastList);
			++it;
			assert(it != _readyMap.end() && "a positive count with no list holding a task");
		}
		TaskDeque &list = it->second;
		assert(!list.empty());

		Task *result = list.front();
		assert(result != nullptr);
		list.pop_front();
		--_numReadyTasks;

		if (list.empty() && &list != _lastList)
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
		const bool keptEmpty = (_lastList != nullptr) && _lastList->empty();
		return _readyMap.size() - (keptEmpty ? 1 : 0);
	}
};

#endif // KORDO_READY_QUEUE_MAP_HPP
