#include <cstdint>
#include <memory>
#include <new>

#include <gtest/gtest.h>

#include "TaskTestSupport.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "hardware/places/CPU.hpp"
#include "tasks/Task.hpp"

namespace {
	// A task object outside any task block, for the object's own behaviour.
	class LooseTask {
		alignas(Task) unsigned char _storage[sizeof(Task)];
		Task *_task;

	public:
		LooseTask(kordo_task_info_t *info, size_t flags = 0, void *argsBlock = nullptr, Task *parent = nullptr)
		{
			_task = new (_storage) Task(argsBlock, 0, info, nullptr, parent, Instrument::task_id_t(),
				flags, TaskDataAccessesInfo(0), nullptr, nullptr);
		}

		~LooseTask()
		{
			_task->~Task();
		}

		Task *operator->()
		{
			return _task;
		}

		Task *get()
		{
			return _task;
		}
	};

	class TaskObjectTest : public ::testing::Test {
	protected:
		TaskTest::TaskType _type;

		void SetUp() override
		{
			TaskTest::usePlayedWorkers();
		}
	};
}

TEST_F(TaskObjectTest, InitialState)
{
	LooseTask task(&_type.info);
	EXPECT_EQ(task->getParent(), nullptr);
	EXPECT_EQ(task->getNestingLevel(), 0);
	EXPECT_EQ(task->getPriority(), 0);
	EXPECT_FALSE(task->hasDeadline());
	EXPECT_EQ(task->getSchedulingHint(), NO_HINT);
	EXPECT_EQ(task->getNUMAHint(), ~(uint64_t) 0);
	EXPECT_EQ(task->getAccelAffinity(), -1);
	EXPECT_EQ(task->getThread(), nullptr);
	EXPECT_EQ(task->getComputePlace(), nullptr);
	EXPECT_FALSE(task->hasMemoryPlace());
	EXPECT_EQ(task->getPendingChildTasks(), 0);
	EXPECT_TRUE(task->doesNotNeedToBlockForChildren());
	EXPECT_EQ(task->getReleaseCount(), 1);
	EXPECT_EQ(task->getPredecessorCount(), 0);
	EXPECT_TRUE(task->isRunnable());
	EXPECT_TRUE(task->isDisposable());
	EXPECT_FALSE(task->isTaskloopSource());
}

// Bit i of the creation word sets flag i; bits beyond the last flag drop.
TEST_F(TaskObjectTest, FlagsFollowTheCreationWord)
{
	struct Case {
		size_t word;
		size_t kept;
		bool final, if0, wait, preallocated, spawned, remote, streamExecutor, mainTask, runnable, onready;
	};
	const Case cases[] = {
		{0, 0, false, false, false, false, false, false, false, false, true, false},
		{kordo_final_task, 1, true, false, false, false, false, false, false, false, true, false},
		{kordo_if_0_task, 2, false, true, false, false, false, false, false, false, true, false},
		{kordo_waiting_task | kordo_preallocated_args_block, 48, false, false, true, true, false, false, false, false, true, false},
		{(size_t) 1 << Task::non_runnable_flag, 512, false, false, false, false, false, false, false, false, false, false},
		{(size_t) 1 << Task::spawned_flag | (size_t) 1 << Task::remote_flag, 3072, false, false, false, false, true, true, false, false, true, false},
		{4096 | 8192, 12288, false, false, false, false, false, false, true, true, true, false},
		// A loop's executors get the source's word, onready bit included.
		{(size_t) 1 << Task::onready_completed_flag | kordo_waiting_task, 16400, false, false, true, false, false, false, false, false, true, true},
		{(size_t) 1 << 15 | (size_t) 1 << 20 | 1, 1, true, false, false, false, false, false, false, false, true, false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.word);
		LooseTask task(&_type.info, c.word);
		EXPECT_EQ(task->getFlags(), c.kept);
		EXPECT_EQ(task->isFinal(), c.final);
		EXPECT_EQ(task->isIf0(), c.if0);
		EXPECT_EQ(task->mustDelayRelease(), c.wait);
		EXPECT_EQ(task->hasPreallocatedArgsBlock(), c.preallocated);
		EXPECT_EQ(task->isSpawned(), c.spawned);
		EXPECT_EQ(task->isRemote(), c.remote);
		EXPECT_EQ(task->isStreamExecutor(), c.streamExecutor);
		EXPECT_EQ(task->isMainTask(), c.mainTask);
		EXPECT_EQ(task->isRunnable(), c.runnable);
		EXPECT_EQ(task->isOnreadyCompleted(), c.onready);
	}
}

// The wait and onready flags change after creation, each alone; the flag
// word shows them in their bits beside the creation flags, which stay.
TEST_F(TaskObjectTest, LateFlagsChangeAloneInTheFlagWord)
{
	const size_t word = kordo_final_task | kordo_waiting_task | (size_t) 1 << Task::spawned_flag;
	LooseTask task(&_type.info, word);
	EXPECT_EQ(task->getFlags(), word);
	task->completeDelayedRelease();
	EXPECT_FALSE(task->mustDelayRelease());
	EXPECT_EQ(task->getFlags(), word & ~(size_t) kordo_waiting_task);
	task->setCompletedOnready();
	EXPECT_TRUE(task->isOnreadyCompleted());
	EXPECT_EQ(task->getFlags(), (word & ~(size_t) kordo_waiting_task) | (size_t) 1 << Task::onready_completed_flag);
	task->setDelayedRelease(true);
	EXPECT_EQ(task->getFlags(), word | (size_t) 1 << Task::onready_completed_flag);
	EXPECT_TRUE(task->isFinal());
	EXPECT_TRUE(task->isSpawned());
}

// The wake-up countdown of a task without children reaches zero at once;
// a live child holds it up until the child's own finish.
TEST_F(TaskObjectTest, WakeUpCountdownWithAndWithoutChildren)
{
	LooseTask lonely(&_type.info);
	EXPECT_TRUE(lonely->finishChild());
	EXPECT_TRUE(lonely->canBeWokenUp());

	LooseTask parent(&_type.info);
	LooseTask child(&_type.info, 0, nullptr, parent.get());
	EXPECT_EQ(child->getParent(), parent.get());
	EXPECT_EQ(child->getNestingLevel(), 1);
	EXPECT_EQ(parent->getPendingChildTasks(), 1);
	EXPECT_FALSE(parent->doesNotNeedToBlockForChildren());

	EXPECT_FALSE(parent->finishChild());
	EXPECT_TRUE(child->finishChild());
	EXPECT_TRUE(parent->finishChild());
}

TEST_F(TaskObjectTest, BlockingAroundAWait)
{
	LooseTask parent(&_type.info);
	LooseTask child(&_type.info);
	child->setParent(parent.get());

	// Children live: the wait must block, and the child's finish wakes it.
	EXPECT_FALSE(parent->markAsBlocked());
	EXPECT_TRUE(parent->finishChild());
	EXPECT_TRUE(parent->markAsUnblocked());
	EXPECT_EQ(parent->getPendingChildTasks(), 0);

	// Nothing live: the wait does not block.
	EXPECT_TRUE(parent->markAsBlocked());
	EXPECT_TRUE(parent->markAsUnblocked());

	parent->increaseBlockingCount();
	EXPECT_FALSE(parent->decreaseBlockingCount());
	EXPECT_FALSE(parent->canBeWokenUp());
}

// A parent is disposable only once it is released and every child is gone.
TEST_F(TaskObjectTest, RemovalCountdown)
{
	LooseTask parent(&_type.info);
	LooseTask first(&_type.info, 0, nullptr, parent.get());
	LooseTask second(&_type.info, 0, nullptr, parent.get());

	EXPECT_FALSE(parent->markAsReleased());
	EXPECT_FALSE(first->unlinkFromParent());
	parent->increaseRemovalBlockingCount();
	EXPECT_FALSE(second->unlinkFromParent());
	EXPECT_TRUE(parent->decreaseRemovalBlockingCount());

	// Without a parent, unlinking reports the task's own count.
	LooseTask orphan(&_type.info);
	EXPECT_FALSE(orphan->unlinkFromParent());
	EXPECT_TRUE(orphan->markAsReleased());
	EXPECT_TRUE(orphan->unlinkFromParent());
}

TEST_F(TaskObjectTest, PredecessorsAndReleaseCount)
{
	LooseTask task(&_type.info);
	task->increasePredecessors(3);
	EXPECT_FALSE(task->decreasePredecessors(2));
	EXPECT_TRUE(task->decreasePredecessors(1));

	task->increaseReleaseCount(2);
	EXPECT_FALSE(task->decreaseReleaseCount(1));
	EXPECT_FALSE(task->decreaseReleaseCount(1));
	EXPECT_TRUE(task->decreaseReleaseCount(1));
	task->resetReleaseCount();
	EXPECT_EQ(task->getReleaseCount(), 1);
}

TEST_F(TaskObjectTest, CounterMisuseStopsTheProcess)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_DEATH({ LooseTask t(&_type.info); t->finishChild(); t->finishChild(); }, "countdown >= 0");
	EXPECT_DEATH({ LooseTask t(&_type.info); t->decreaseRemovalBlockingCount(); t->decreaseRemovalBlockingCount(); }, "count >= 0");
	EXPECT_DEATH({ LooseTask t(&_type.info); t->decreasePredecessors(1); }, "res >= 0");
	// Events come from the program: below zero is a fatal error in every
	// variant.
	EXPECT_DEATH({ LooseTask t(&_type.info); t->decreaseReleaseCount(2); },
		"Error: The event counter of task test-task was decreased below zero");
	EXPECT_DEATH({ LooseTask t(&_type.info); t->resetReleaseCount(); }, "_countdownToRelease == 0");
	EXPECT_DEATH({ LooseTask t(&_type.info); t->decreaseReleaseCount(1); t->increaseReleaseCount(1); }, "_countdownToRelease");
	EXPECT_DEATH({ LooseTask t(&_type.info); t->completeDelayedRelease(); }, "_flags\\[wait_flag\\]");
	EXPECT_DEATH({ LooseTask t(&_type.info); t->setParent(nullptr); }, "parent != nullptr");
}

TEST_F(TaskObjectTest, ThreadBinding)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	CPU cpu(0);
	WorkerThread worker(&cpu);
	LooseTask task(&_type.info);
	EXPECT_TRUE(task->hasFinished());
	task->setThread(&worker);
	EXPECT_EQ(task->getThread(), &worker);
	EXPECT_FALSE(task->hasFinished());
	EXPECT_DEATH(task->setThread(&worker), "_thread == nullptr");
	EXPECT_DEATH(task->markAsReleased(), "_thread == nullptr");
	EXPECT_TRUE(task->markAsFinished(&cpu));
	EXPECT_EQ(task->getThread(), nullptr);
}

// A device task is running while it holds a compute place, whatever its
// thread.
TEST(TaskDeviceTest, FpgaTaskFinishesWithItsComputePlace)
{
	TaskTest::TaskType fpga("fpga", kordo_fpga_device);
	LooseTask task(&fpga.info);
	CPU cpu(0);
	WorkerThread worker(&cpu);
	task->setThread(&worker);
	EXPECT_TRUE(task->hasFinished());
	task->setComputePlace(&cpu);
	EXPECT_FALSE(task->hasFinished());
	task->markAsFinished(&cpu);
	EXPECT_TRUE(task->hasFinished());
}

namespace {
	void priorityOfArgs(void *argsBlock, kordo_priority_t *priority)
	{
		*priority = *(long *) argsBlock;
	}

	void constraintsOfArgs(void *argsBlock, kordo_task_constraints_t *constraints)
	{
		constraints->cost = (size_t) * (long *) argsBlock * 10;
	}
}

TEST_F(TaskObjectTest, PriorityAndCostCallbacks)
{
	long value = 7;
	LooseTask plain(&_type.info, 0, &value);
	EXPECT_FALSE(plain->computePriority());
	EXPECT_EQ(plain->getPriority(), 0);
	EXPECT_FALSE(plain->hasCost());
	EXPECT_EQ(plain->getCost(), 1u);

	_type.info.get_priority = priorityOfArgs;
	_type.implementation.get_constraints = constraintsOfArgs;
	LooseTask weighted(&_type.info, 0, &value);
	EXPECT_TRUE(weighted->computePriority());
	EXPECT_EQ(weighted->getPriority(), 7);
	EXPECT_TRUE(weighted->hasCost());
	EXPECT_EQ(weighted->getCost(), 70u);
}

TEST_F(TaskObjectTest, Symbols)
{
	LooseTask none(&_type.info);
	EXPECT_EQ(none->getSymbolInfo().size(), 1u);
	EXPECT_EQ(none->getDistSymbolInfo().size(), 0u);

	_type.info.num_symbols = 2;
	LooseTask two(&_type.info);
	ASSERT_EQ(two->getSymbolInfo().size(), 2u);
	ASSERT_EQ(two->getDistSymbolInfo().size(), 2u);

	DataAccessRegion high((void *) 0x1000, (void *) 0x1100);
	DataAccessRegion low((void *) 0x800, (void *) 0x900);
	DataAccessRegion middle((void *) 0xa00, (void *) 0xb00);
	two->addAccessToSymbol(1, high, READ_ACCESS_TYPE);
	two->addAccessToSymbol(1, low, READWRITE_ACCESS_TYPE);
	two->addAccessToSymbol(1, middle, COMMUTATIVE_ACCESS_TYPE);

	const SymbolRepresentation &symbol = two->getSymbolInfo()[1];
	EXPECT_EQ(symbol.getHostRegion(), DataAccessRegion((void *) 0x800, (void *) 0x1100));
	EXPECT_EQ(symbol.getEndAddress(), (void *) 0x1100);
	EXPECT_EQ(symbol.getInputRegions(), std::vector<DataAccessRegion>{high});
	EXPECT_EQ(symbol.getInputOutputRegions(), std::vector<DataAccessRegion>{low});
	EXPECT_EQ(symbol.getOutputRegions(), std::vector<DataAccessRegion>{middle});
	EXPECT_EQ(two->getDistSymbolInfo()[1].startAddress, (void *) 0xa00);
	EXPECT_EQ(two->getDistSymbolInfo()[1].size, 0x100u);
	EXPECT_TRUE(two->getSymbolInfo()[0].getHostRegion().empty());
}

// A type without symbols (and a task without a type) adds no symbol area to
// its task block: its one host representation is shared by every such task,
// empty, and can never be written (the test below).  A type with symbols
// keeps its own in its block.
TEST_F(TaskObjectTest, TypeWithoutSymbolsHasNoSymbolArea)
{
	EXPECT_EQ(Task::symbolsSize(&_type.info), 0u);
	EXPECT_EQ(Task::symbolsSize(nullptr), 0u);
	LooseTask first(&_type.info);
	LooseTask second(nullptr);
	for (Task *task : {first.get(), second.get()}) {
		ASSERT_EQ(task->getSymbolInfo().size(), 1u);
		const SymbolRepresentation &symbol = task->getSymbolInfo()[0];
		EXPECT_TRUE(symbol.getHostRegion().empty());
		EXPECT_TRUE(symbol.getInputRegions().empty());
		EXPECT_TRUE(symbol.getOutputRegions().empty());
		EXPECT_EQ(symbol.getSymbolTranslation(), nullptr);
		EXPECT_EQ(task->getDistSymbolInfo().size(), 0u);
	}

	_type.info.num_symbols = 1;
	EXPECT_GE(Task::symbolsSize(&_type.info), sizeof(SymbolRepresentation) + sizeof(DistributedSymbol));
	LooseTask one(&_type.info);
	LooseTask other(&_type.info);
	EXPECT_NE(&one->getSymbolInfo()[0], &other->getSymbolInfo()[0]);
}

// The index comes from the program's registration code: one at or past the
// type's number of symbols is a fatal error before anything is written.
// A type without symbols still keeps one host representation, but index 0
// names no symbol of it.
TEST_F(TaskObjectTest, SymbolIndexPastTheTypesSymbolsIsFatal)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	const DataAccessRegion region((void *) 0x1000, (void *) 0x1100);
	struct Case {
		int symbols, index;
	};
	for (const Case &c : {Case{2, 2}, Case{2, 1 << 20}, Case{0, 0}, Case{1, 1}}) {
		SCOPED_TRACE(c.index);
		_type.info.num_symbols = c.symbols;
		LooseTask task(&_type.info);
		EXPECT_DEATH(task->addAccessToSymbol(c.index, region, READ_ACCESS_TYPE),
			"Error: Task test-task declares an access to symbol " + std::to_string(c.index)
			+ ", but its task type has " + std::to_string(c.symbols) + " symbols");
	}
	_type.info.num_symbols = 2;
	LooseTask last(&_type.info);
	last->addAccessToSymbol(1, region, READ_ACCESS_TYPE);
	EXPECT_EQ(last->getSymbolInfo()[1].getHostRegion(), region);
}

namespace {
	std::vector<void *> recordedEnvironments;

	void recordEnvironment(void *, void *deviceEnvironment, kordo_address_translation_entry_t *)
	{
		recordedEnvironments.push_back(deviceEnvironment);
	}
}

TEST_F(TaskObjectTest, BodyGetsTheDeviceEnvironment)
{
	_type.implementation.run = recordEnvironment;
	LooseTask task(&_type.info);
	EXPECT_TRUE(task->hasCode());
	task->body(nullptr);
	ASSERT_EQ(recordedEnvironments.size(), 1u);
	EXPECT_EQ(recordedEnvironments[0], (void *) &task->getDeviceEnvironment());

	_type.implementation.run = nullptr;
	LooseTask empty(&_type.info);
	EXPECT_FALSE(empty->hasCode());
}

namespace {
	Task *onreadyTask = nullptr;
	int onreadyEvents = 0;

	// An onready action that registers events on the task it runs as.
	void registerEvents(void *)
	{
		onreadyTask = WorkerThread::getCurrentTask();
		if (onreadyEvents > 0)
			onreadyTask->increaseReleaseCount(onreadyEvents);
	}
}

TEST_F(TaskObjectTest, OnreadyAction)
{
	CPU cpu(0);
	WorkerThread worker(&cpu);
	worker.markAsCurrentWorkerThread();
	LooseTask creator(&_type.info);
	worker.setTask(creator.get());
	_type.info.onready_action = registerEvents;

	// No events: the task may be queued, and the action ran as the task,
	// with the creator given back to the thread afterwards.
	onreadyEvents = 0;
	LooseTask quick(&_type.info);
	EXPECT_TRUE(quick->handleOnready(&worker));
	EXPECT_EQ(onreadyTask, quick.get());
	EXPECT_EQ(worker.getTask(), creator.get());
	EXPECT_TRUE(quick->isOnreadyCompleted());
	EXPECT_EQ(quick->getReleaseCount(), 1);
	onreadyTask = nullptr;
	EXPECT_TRUE(quick->handleOnready(&worker));
	EXPECT_EQ(onreadyTask, nullptr);

	// Two events pending: not ready, and the count waits for them.
	onreadyEvents = 2;
	LooseTask delayed(&_type.info);
	EXPECT_FALSE(delayed->handleOnready(&worker));
	EXPECT_FALSE(delayed->isOnreadyCompleted());
	EXPECT_EQ(delayed->getReleaseCount(), 2);
	EXPECT_FALSE(delayed->decreaseReleaseCount(1));
	EXPECT_TRUE(delayed->decreaseReleaseCount(1));
	delayed->completeOnready();
	EXPECT_TRUE(delayed->isOnreadyCompleted());
	EXPECT_EQ(delayed->getReleaseCount(), 1);

	worker.unassignTask();
	KernelLevelThread::clearCurrentKernelLevelThread();
}

// A wait-flag task keeps its accesses while children are live; the last
// child's finish lets markAllChildrenAsFinished complete the release.
TEST_F(TaskObjectTest, DelayedRelease)
{
	CPU cpu(0);
	LooseTask parent(&_type.info, kordo_waiting_task);
	LooseTask child(&_type.info, 0, nullptr, parent.get());
	EXPECT_FALSE(parent->markAsFinished(&cpu));
	EXPECT_TRUE(parent->mustDelayRelease());
	EXPECT_TRUE(parent->finishChild());
	EXPECT_TRUE(parent->markAllChildrenAsFinished(&cpu));
	EXPECT_FALSE(parent->mustDelayRelease());
	EXPECT_TRUE(parent->finishChild());

	// Without live children the release is not delayed at all.
	LooseTask alone(&_type.info, kordo_waiting_task);
	EXPECT_TRUE(alone->markAsFinished(&cpu));
	EXPECT_FALSE(alone->mustDelayRelease());
	EXPECT_EQ(alone->getPendingChildTasks(), 0);
}

namespace {
	std::vector<void *> handlers;

	void recordHandler(void *, void *loopBounds, void *handler)
	{
		EXPECT_EQ(loopBounds, nullptr);
		handlers.push_back(handler);
	}
}

TEST_F(TaskObjectTest, RegisterDependenciesPassesTheTaskAsHandler)
{
	_type.info.register_depinfo = recordHandler;
	LooseTask task(&_type.info);
	task->registerDependencies(false);
	ASSERT_EQ(handlers.size(), 1u);
	EXPECT_EQ(handlers[0], (void *) task.get());
}

