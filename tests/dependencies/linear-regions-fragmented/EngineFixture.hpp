#ifndef KORDO_TESTS_ENGINE_FIXTURE_HPP
#define KORDO_TESTS_ENGINE_FIXTURE_HPP

// Drives the engine from one thread, step by step, as the task model and a
// worker would: submit, finish, taskwait, dispose.

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <set>
#include <vector>

#include "DependencyTestSupport.hpp"
#include "dependencies/linear-regions-fragmented/CommutativeScoreboard.hpp"
#include "dependencies/linear-regions-fragmented/DataAccessAccounting.hpp"
#include "dependencies/linear-regions-fragmented/TaskDataAccesses.hpp"
#include "dependencies/linear-regions/IntrusiveLinearRegionMapImplementation.hpp"

namespace DependencyTest {
	class EngineFixture : public ::testing::Test {
	public:
		struct Piece;

	protected:
		static EngineFixture *_current;

		MemoryPlace _memory {0, kordo_host_device};
		ComputePlace _cpu {0, kordo_host_device};
		long _liveObjectsAtStart = 0;

		Task *_root = nullptr;
		std::vector<Task *> _created;
		std::vector<Task *> _ready;
		std::vector<Task *> _delayedRelease;
		//! Tasks by creation number: addresses are reused once a task is gone.
		std::map<Task *, size_t> _numbers;
		std::set<size_t> _disposed;

		static void onReady(Task *task, ComputePlace *, ReadyTaskHint)
		{
			_current->_ready.push_back(task);
		}

		static void onRemovable(Task *task)
		{
			_current->dispose(task);
		}

		static void onDelayedRelease(Task *task, ComputePlace *computePlace)
		{
			_current->_delayedRelease.push_back(task);
			if (task->markAllChildrenAsFinished(computePlace))
				_current->release(task);
		}

		void SetUp() override
		{
			_current = this;
			_liveObjectsAtStart = DataAccessAccounting::liveObjects();
			_cpu.addMemoryPlace(&_memory);
			DataAccessRegistration::setReadyTaskHandler(onReady);
			DataAccessRegistration::setRemovableTaskHandler(onRemovable);
			DataAccessRegistration::setDelayedReleaseHandler(onDelayedRelease);
			_root = createTask(nullptr, new TaskArgs());
		}

		void TearDown() override
		{
			DataAccessRegistration::_handOverWindowHook = nullptr;
			// Whatever a failed test left behind is not disposed of cleanly.
			if (!::testing::Test::HasFailure()) {
				// The root's end gives its children's last objects a successor.
				_root->setMemoryPlace(&_memory);
				CPUDependencyData hpDependencyData;
				DataAccessRegistration::unregisterTaskDataAccesses(_root, &_cpu, hpDependencyData, nullptr, true);
				EXPECT_EQ(_disposed.size(), _created.size());
				EXPECT_EQ(DataAccessAccounting::liveObjects(), _liveObjectsAtStart);
				EXPECT_TRUE(CommutativeScoreboard::empty());
				destroyTask(_root);
			}
		}

		//! Submits a child of parent (the root by default).
		Task *submit(std::initializer_list<Declaration> declarations, Task *parent = nullptr, size_t flags = 0, int priority = 0)
		{
			TaskArgs *args = new TaskArgs();
			args->_declarations = declarations;
			args->_priority = priority;
			return submit(args, parent, flags);
		}

		Task *submit(TaskArgs *args, Task *parent = nullptr, size_t flags = 0)
		{
			Task *task = createTask((parent != nullptr) ? parent : _root, args, flags);
			forgetEarlierTaskAt(task);
			_numbers[task] = _created.size();
			_created.push_back(task);
			if (DataAccessRegistration::registerTaskDataAccesses(task, &_cpu, _cpu.getDependencyData()))
				_ready.push_back(task);
			return task;
		}

		//! A new task may get the address of one disposed of: what was
		//! recorded as ready there was the earlier task.
		void forgetEarlierTaskAt(Task *task)
		{
			_ready.erase(std::remove(_ready.begin(), _ready.end(), task), _ready.end());
		}

		bool isReady(Task *task) const
		{
			return std::find(_ready.begin(), _ready.end(), task) != _ready.end();
		}

		bool isDisposed(Task *task) const
		{
			return _disposed.count(_numbers.at(task)) != 0;
		}

	public:
		//! The end of a task whose body ran: release, then completion upwards.
		void finish(Task *task)
		{
			ASSERT_TRUE(isReady(task));
			Task *parent = task->getParent();
			bool releases = task->markAsFinished(&_cpu);
			if (releases)
				unregister(task);
			// Completion upwards comes before the task's own disposal, which
			// may take the parent with it.
			if (parent->finishChild()) {
				// The parent waits in a taskwait, or its delayed release ends.
				TaskArgs *args = static_cast<TaskArgs *>(parent->getArgsBlock());
				if (parent->mustDelayRelease() && parent->hasFinished())
					onDelayedRelease(parent, &_cpu);
				else
					args->_wokenUp = true;
			}
			if (releases && task->markAsReleased())
				dispose(task);
		}

	protected:
		//! The end of task with its completion queued in record, not drained,
		//! as a worker that has not reached its drain yet.
		void finishWithoutDrain(Task *task, CPUDependencyData &record)
		{
			ASSERT_TRUE(isReady(task));
			ASSERT_TRUE(task->markAsFinished(&_cpu));
			TaskDataAccesses &accessStructures = task->getDataAccesses();
			accessStructures._lock.lock();
			accessStructures._accesses.processAll([&](TaskDataAccesses::accesses_t::iterator position) -> bool {
				DataAccessRegistration::finalizeAccess(task, &(*position), position->getAccessRegion(), &_memory, record);
				return true;
			});
			accessStructures._lock.unlock();
			ASSERT_FALSE(task->getParent()->finishChild());
			if (task->markAsReleased())
				dispose(task);
		}

		//! Applies the record's operations up to the first one aimed at target.
		static void drainUntil(CPUDependencyData &record, Task *target)
		{
			while (!record._delayedOperations.empty() && (record._delayedOperations.front()._target._task != target)) {
				CPUDependencyData::UpdateOperation operation(record._delayedOperations.front());
				TaskDataAccesses &accessStructures = operation._target._task->getDataAccesses();
				accessStructures._lock.lock();
				DataAccessRegistration::processUpdateOperation(operation, record);
				accessStructures._lock.unlock();
				record._delayedOperations.pop_front();
			}
		}

		void unregister(Task *task)
		{
			task->setMemoryPlace(&_memory);
			CPUDependencyData hpDependencyData;
			DataAccessRegistration::unregisterTaskDataAccesses(task, &_cpu, hpDependencyData, nullptr, true);
			task->setMemoryPlace(nullptr);
		}

		void release(Task *task)
		{
			unregister(task);
			if (task->markAsReleased())
				dispose(task);
		}

		void dispose(Task *task)
		{
			while ((task != nullptr) && (task != _root)) {
				EXPECT_EQ(_disposed.count(_numbers.at(task)), 0u);
				_disposed.insert(_numbers.at(task));
				Task *parent = task->getParent();
				bool parentDisposable = task->unlinkFromParent();
				destroyTask(task);
				task = parentDisposable ? parent : nullptr;
			}
		}

	public:
		//! The accesses of task as (offset from base, length, type, weak).
		struct Piece {
			size_t _offset;
			size_t _length;
			DataAccessType _type;
			bool _weak;

			bool operator==(const Piece &other) const
			{
				return (_offset == other._offset) && (_length == other._length) && (_type == other._type) && (_weak == other._weak);
			}
		};

	protected:
		static std::vector<Piece> pieces(Task *task, const char *base)
		{
			std::vector<Piece> result;
			TaskDataAccesses &accessStructures = task->getDataAccesses();
			accessStructures._lock.lock();
			accessStructures._accesses.processAll([&](TaskDataAccesses::accesses_t::iterator position) -> bool {
				result.push_back(Piece {(size_t) ((const char *) position->getAccessRegion().getStartAddress() - base),
					position->getAccessRegion().getSize(), position->getType(), position->isWeak()});
				return true;
			});
			accessStructures._lock.unlock();
			return result;
		}
	};

	inline std::ostream &operator<<(std::ostream &o, const EngineFixture::Piece &piece)
	{
		return o << "[" << piece._offset << "+" << piece._length << " type " << (int) piece._type << (piece._weak ? " weak]" : "]");
	}

}

#endif // KORDO_TESTS_ENGINE_FIXTURE_HPP
