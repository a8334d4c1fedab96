// The tracking points over the recording back-end and recording stand-ins of
// the hardware counters and monitoring, which write into the same list as
// the hooks: each row calls one point and gives the exact sequence of calls
// it makes into the three facilities.

#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <InstrumentRecording.hpp>

#include "executors/threads/WorkerThread.hpp"
#include "hardware/places/CPU.hpp"
#include "lowlevel/threads/posix/KernelLevelThread.hpp"
#include "monitoring/MonitoringSupport.hpp"
#include "system/TrackingPoints.hpp"
#include "tasks/Task.hpp"

#include <unistd.h>

namespace {
	using Instrument::Recording::record;

	// Spells a status the way the expected rows write it. A status outside the three named cases
	// becomes "other", which no row expects, so a point that reports one fails its row.
	const char *statusName(monitoring_task_status_t status)
	{
		switch (status) {
			case ready_status:
				return "ready";
			case executing_status:
				return "executing";
			case paused_status:
				return "paused";
			default:
				return "other";
		}
	}

	// Stands in for the hardware counters as the first template argument of TrackingPointsOver.
	// The calls are static and keep no state of their own: they go straight into the recording, so
	// their place among the hooks is what gets compared. The "HW " prefix tells them apart from
	// hooks with similar names, as in "threadWillShutdown()" followed by "HW threadShutdown()".
	struct RecordingCounters {
		static void updateRuntimeCounters()
		{
			record("HW updateRuntimeCounters");
		}

		static void updateTaskCounters(Task *task)
		{
			record("HW updateTaskCounters", task->getInstrumentationTaskId());
		}

		static void threadInitialized()
		{
			record("HW threadInitialized");
		}

		static void threadShutdown()
		{
			record("HW threadShutdown");
		}

		static void taskCreated(Task *task, bool enabled)
		{
			// The flag is recorded too, so the enterSubmitTask row also checks that the point
			// passes true.
			record("HW taskCreated", task->getInstrumentationTaskId(), enabled);
		}
	};

	// Stands in for monitoring, with "Mon " as its prefix. The task functions are templates, so
	// they accept whatever task type the points pass, provided it has getInstrumentationTaskId().
	struct RecordingMonitor {
		template <typename T>
		static void taskCreated(T *task)
		{
			record("Mon taskCreated", task->getInstrumentationTaskId());
		}

		template <typename T>
		static void taskChangedStatus(T *task, monitoring_task_status_t status)
		{
			// The status goes in by name, so that a row reads "Mon taskChangedStatus(task 901,
			// executing)" and does not depend on the numbers behind the enumeration.
			record("Mon taskChangedStatus", task->getInstrumentationTaskId(), statusName(status));
		}

		template <typename T>
		static void taskCompletedUserCode(T *task)
		{
			record("Mon taskCompletedUserCode", task->getInstrumentationTaskId());
		}

		template <typename T>
		static void taskFinished(T *task)
		{
			record("Mon taskFinished", task->getInstrumentationTaskId());
		}

		static void cpuBecomesActive(int cpuIndex)
		{
			record("Mon cpuBecomesActive", cpuIndex);
		}

		static void cpuBecomesIdle(int cpuIndex)
		{
			record("Mon cpuBecomesIdle", cpuIndex);
		}
	};

	typedef TrackingPointsOver<RecordingCounters, RecordingMonitor> Points;

	// Has the signature of pthread_create but starts nothing: the start routine is ignored, and
	// the object passed as its argument is given the tid of the calling thread. The tests can thus
	// own a WorkerThread without a second thread adding events to the recording.
	int createNoThread(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *arg)
	{
		((KernelLevelThread *) arg)->setTid(gettid());
		// Zero is the success value of pthread_create, so the caller goes on as if the thread
		// existed.
		return 0;
	}

	// Its address is what counts: a non-null run marks a task type as having code, and the points
	// choose their hooks by that.
	void run(void *, void *, kordo_address_translation_entry_t *)
	{
	}

	//! A task object with a chosen identifier, outside any task block.
	class LooseTask {
		// Raw bytes have an alignment of 1 by default, so alignas is needed before a Task may be
		// built in them. _task points into this very array, so a LooseTask has to stay where it
		// was constructed; the tests keep each one as a named local.
		alignas(Task) unsigned char _storage[sizeof(Task)];
		Task *_task;

	public:
		LooseTask(kordo_task_info_t *info, kordo_task_invocation_info_t *invocation, uint32_t id)
		{
			// The chosen identifier is handed directly to the task, which lets the rows name it as
			// plain text: 901 is recorded as "task 901".
			_task = new (_storage) Task(nullptr, 0, info, invocation, nullptr, Instrument::task_id_t(id),
				0, TaskDataAccessesInfo(0), nullptr, nullptr);
		}

		~LooseTask()
		{
			// Placement new has no matching delete here. The destructor must be called by hand,
			// and the bytes themselves go away with this object.
			_task->~Task();
		}

		Task *get()
		{
			return _task;
		}
	};

	// Turns identifiers, indices and addresses that are known only at run time into the text that
	// the expected rows need. With boolalpha a bool reads as true or false instead of 1 or 0.
	template <typename T>
	std::string text(const T &value)
	{
		std::ostringstream stream;
		stream << std::boolalpha << value;
		return stream.str();
	}

	// Copies the recording as text, oldest event first, and leaves it in place; emptying it is up
	// to the caller.
	std::vector<std::string> recorded()
	{
		std::vector<std::string> result;
		for (const auto &event : Instrument::Recording::events())
			result.push_back(text(event));
		return result;
	}

	// One point and what it must record. The call is stored, not made, while the table is built,
	// so that check() can run it between clearing and comparing. The expected list is complete: an
	// extra, missing or reordered call fails the row.
	struct Row {
		std::string operation;
		std::function<void()> call;
		std::vector<std::string> expected;
	};

	class TrackingPointsTest : public ::testing::Test {
	protected:
		// The task types below hold pointers to these implementations, and the tasks are given
		// pointers to the types and invocations. As members of the fixture they outlive the tasks,
		// which are locals of the test bodies.
		kordo_task_implementation_info_t _withCode;
		kordo_task_implementation_info_t _withoutCode;
		kordo_task_info_t _codeInfo;
		kordo_task_info_t _noCodeInfo;
		kordo_task_invocation_info_t _invocation;
		kordo_task_invocation_info_t _if0Invocation;

		// Builds a type with a single implementation and everything else zeroed. The result keeps
		// the pointer it was given, so the implementation must outlive it.
		static kordo_task_info_t typeOver(kordo_task_implementation_info_t *implementation)
		{
			kordo_task_info_t info = kordo_task_info_t();
			info.implementation_count = 1;
			info.implementations = implementation;
			return info;
		}

		void SetUp() override
		{
			// Has to be in place before a test body constructs its WorkerThread.
			KernelLevelThread::setThreadCreator(createNoThread);
			_withCode = kordo_task_implementation_info_t();
			_withCode.device_type_id = kordo_host_device;
			_withCode.run = run;
			_withCode.task_type_label = "tracked";
			// The two implementations differ in run alone, so a difference between the sequences
			// of tasks with and without code comes from that pointer.
			_withoutCode = _withCode;
			_withoutCode.run = nullptr;
			_codeInfo = typeOver(&_withCode);
			_noCodeInfo = typeOver(&_withoutCode);
			// The two sources differ so that a row shows whose invocation a point reported:
			// waiting for an if0 child must give the child's "if0.c:2", not the waiting task's
			// "task.c:1".
			_invocation.invocation_source = "task.c:1";
			_if0Invocation.invocation_source = "if0.c:2";
		}

		void TearDown() override
		{
			KernelLevelThread::setThreadCreator(nullptr);
		}

		void check(const std::vector<Row> &rows)
		{
			for (const Row &row : rows) {
				// Drops the events of the previous row and, for the first row, whatever
				// constructing the tasks, the CPU and the worker recorded.
				Instrument::Recording::clear();
				row.call();
				// An EXPECT and not an ASSERT: a failing row is reported under its name and the
				// remaining rows still run.
				EXPECT_EQ(recorded(), row.expected) << row.operation;
			}
			Instrument::Recording::clear();
		}
	};
}

// The points of a task's own life, of a worker's and of a CPU's, which do
// not depend on where they are called from.
TEST_F(TrackingPointsTest, TaskThreadAndCPUPoints)
{
	LooseTask task(&_codeInfo, &_invocation, 901);
	LooseTask empty(&_noCodeInfo, &_invocation, 902);
	CPU cpu(0);
	WorkerThread worker(&cpu);
	// These values are assigned at construction, so they are read back from the objects and not
	// written out in the rows.
	const std::string thread = text(worker.getInstrumentationId());
	const std::string place = text(cpu.getInstrumentationId());
	const std::string index = text(cpu.getIndex());

	// Where a point here calls updateRuntimeCounters, that call comes first, while the counters'
	// threadInitialized and threadShutdown come last. Task 902 shows what a missing body removes
	// on completion: the task counters and the zombie and end hooks go, but monitoring is still
	// told of the pause and the completion.
	check({
		{"taskIsPending", [&]() { Points::taskIsPending(task.get()); },
			{"taskIsPending(task 901)"}},
		{"taskIsExecuting", [&]() { Points::taskIsExecuting(task.get()); },
			{"HW updateRuntimeCounters()", "startTask(task 901)", "taskIsExecuting(task 901, false)",
				"Mon taskChangedStatus(task 901, executing)"}},
		{"taskCompletedUserCode", [&]() { Points::taskCompletedUserCode(task.get()); },
			{"HW updateTaskCounters(task 901)", "Mon taskChangedStatus(task 901, paused)",
				"Mon taskCompletedUserCode(task 901)", "taskIsZombie(task 901)", "endTask(task 901)"}},
		{"taskCompletedUserCode without code", [&]() { Points::taskCompletedUserCode(empty.get()); },
			{"Mon taskChangedStatus(task 902, paused)", "Mon taskCompletedUserCode(task 902)"}},
		{"taskFinished", [&]() { Points::taskFinished(task.get()); },
			{"Mon taskFinished(task 901)"}},
		{"threadInitialized", [&]() { Points::threadInitialized(&worker, &cpu); },
			{"createdThread(" + thread + ", " + place + ")", "threadHasResumed(" + thread + ", " + place + ", false)",
				"HW threadInitialized()"}},
		{"threadWillSuspend", [&]() { Points::threadWillSuspend(&worker, &cpu); },
			{"HW updateRuntimeCounters()", "threadWillSuspend(" + thread + ", " + place + ", true)"}},
		{"threadWillShutdown", [&]() { Points::threadWillShutdown(); },
			{"HW updateRuntimeCounters()", "threadWillShutdown()", "HW threadShutdown()"}},
		{"cpuBecomesActive", [&]() { Points::cpuBecomesActive(&cpu); },
			{"resumedComputePlace()", "Mon cpuBecomesActive(" + index + ")"}},
		// Monitoring before the hooks.
		{"cpuBecomesIdle", [&]() { Points::cpuBecomesIdle(&cpu, &worker); },
			{"HW updateRuntimeCounters()", "Mon cpuBecomesIdle(" + index + ")",
				"threadWillSuspend(" + thread + ", " + place + ", true)", "suspendingComputePlace()"}},
		// The same point twice: one entry, then each task in array order.
		{"enterAddReadyTask", [&]() { Points::enterAddReadyTask(task.get()); },
			{"enterAddReadyTask()", "taskIsReady(task 901)", "Mon taskChangedStatus(task 901, ready)"}},
		{"exitAddReadyTask", [&]() { Points::exitAddReadyTask(); },
			{"exitAddReadyTask()"}},
	});
}

// The points of waiting, blocking and running a child inline, from user code
// and from the runtime's.
TEST_F(TrackingPointsTest, WaitAndBlockPoints)
{
	LooseTask task(&_codeInfo, &_invocation, 911);
	LooseTask if0(&_codeInfo, &_if0Invocation, 912);
	// Shares the invocation of task 912 but has no code, so the inline rows differ just in whether
	// the child has something to run.
	LooseTask if0WithoutCode(&_noCodeInfo, &_if0Invocation, 913);
	CPU cpu(0);
	WorkerThread worker(&cpu);
	const std::string thread = text(worker.getInstrumentationId());
	const std::string place = text(cpu.getInstrumentationId());
	const std::string paused = "Mon taskChangedStatus(task 911, paused)";
	const std::string executing = "Mon taskChangedStatus(task 911, executing)";

	// From user code, entering a wait or a lock records task counters, paused, hook, and leaving
	// it mirrors that with runtime counters, hook, executing. From the runtime, the taskwait and
	// blocking points leave out counters and monitoring. For inline execution, the exit's flag has
	// to agree with the child given to the enter: with code, taskIsBlocked is undone by
	// taskIsExecuting; without code, neither is recorded.
	check({
		{"enterTaskWait from user code", [&]() { Points::enterTaskWait(task.get(), "wait.c:3", true); },
			{"HW updateTaskCounters(task 911)", paused, "enterTaskWait(task 911, wait.c:3, task none, true)"}},
		{"enterTaskWait from the runtime", [&]() { Points::enterTaskWait(task.get(), "wait.c:3", false); },
			{"enterTaskWait(task 911, wait.c:3, task none, false)"}},
		{"exitTaskWait from user code", [&]() { Points::exitTaskWait(task.get(), true); },
			{"HW updateRuntimeCounters()", "exitTaskWait(task 911, true)", executing}},
		// Only the hook, with false.
		{"exitTaskWait from the runtime", [&]() { Points::exitTaskWait(task.get(), false); },
			{"exitTaskWait(task 911, false)"}},
		// The runtime's counters after the first two hooks.
		{"enterWaitForIf0Task", [&]() { Points::enterWaitForIf0Task(task.get(), if0.get(), &worker, &cpu); },
			{"enterTaskWait(task 911, if0.c:2, task 912, false)", "taskIsBlocked(task 911, in_taskwait_blocking_reason)",
				"HW updateRuntimeCounters()", "threadWillSuspend(" + thread + ", " + place + ", true)"}},
		{"exitWaitForIf0Task", [&]() { Points::exitWaitForIf0Task(task.get()); },
			{"taskIsExecuting(task 911, true)", "exitTaskWait(task 911, false)"}},
		{"enterExecuteInline", [&]() { Points::enterExecuteInline(task.get(), if0.get()); },
			{"enterTaskWait(task 911, if0.c:2, task 912, false)", "taskIsBlocked(task 911, in_taskwait_blocking_reason)"}},
		{"enterExecuteInline without code", [&]() { Points::enterExecuteInline(task.get(), if0WithoutCode.get()); },
			{"enterTaskWait(task 911, if0.c:2, task 913, false)"}},
		{"exitExecuteInline", [&]() { Points::exitExecuteInline(task.get(), true); },
			{"taskIsExecuting(task 911, true)", "exitTaskWait(task 911, false)"}},
		{"exitExecuteInline without code", [&]() { Points::exitExecuteInline(task.get(), false); },
			{"exitTaskWait(task 911, false)"}},
		{"enterUserLock", [&]() { Points::enterUserLock(task.get()); },
			{"HW updateTaskCounters(task 911)", paused, "enterUserMutexLock()"}},
		{"exitUserLock", [&]() { Points::exitUserLock(task.get()); },
			{"HW updateRuntimeCounters()", "exitUserMutexLock()", executing}},
		{"enterUserUnlock", [&]() { Points::enterUserUnlock(task.get()); },
			{"HW updateTaskCounters(task 911)", paused, "enterUserMutexUnlock()"}},
		{"exitUserUnlock", [&]() { Points::exitUserUnlock(task.get()); },
			{"HW updateRuntimeCounters()", "exitUserMutexUnlock()", executing}},
		{"enterBlockCurrentTask from user code", [&]() { Points::enterBlockCurrentTask(task.get(), true); },
			{"HW updateTaskCounters(task 911)", paused, "enterBlockCurrentTask(task 911, true)",
				"taskIsBlocked(task 911, user_requested_blocking_reason)"}},
		{"enterBlockCurrentTask from the runtime", [&]() { Points::enterBlockCurrentTask(task.get(), false); },
			{"enterBlockCurrentTask(task 911, false)", "taskIsBlocked(task 911, user_requested_blocking_reason)"}},
		{"exitBlockCurrentTask from user code", [&]() { Points::exitBlockCurrentTask(task.get(), true); },
			{"taskIsExecuting(task 911, true)", "HW updateRuntimeCounters()", "exitBlockCurrentTask(task 911, true)",
				executing}},
		{"exitBlockCurrentTask from the runtime", [&]() { Points::exitBlockCurrentTask(task.get(), false); },
			{"taskIsExecuting(task 911, true)", "exitBlockCurrentTask(task 911, false)"}},
		// No monitoring status: the queueing with the deadline makes it ready.
		{"enterWaitFor", [&]() { Points::enterWaitFor(task.get()); },
			{"HW updateTaskCounters(task 911)", "enterWaitFor(task 911)"}},
		{"exitWaitFor", [&]() { Points::exitWaitFor(task.get()); },
			{"HW updateRuntimeCounters()", "exitWaitFor(task 911)", executing}},
	});
}

// The points whose caller's task may be missing: the transition, and with it
// the counters and monitoring, only from user code with that task.
TEST_F(TrackingPointsTest, PointsWithAnOptionalCallerTask)
{
	LooseTask creator(&_codeInfo, &_invocation, 921);
	LooseTask task(&_codeInfo, &_invocation, 922);
	// The exit points of unblocking and submitting take the identifier in place of the task, so it
	// is fetched once beforehand.
	const Instrument::task_id_t taskId = task.get()->getInstrumentationTaskId();
	const std::string paused = "Mon taskChangedStatus(task 921, paused)";
	const std::string executing = "Mon taskChangedStatus(task 921, executing)";
	// Cast to void * so that the stream prints the task's address, which is how the hook's first
	// argument appears in the recording.
	const std::string created = "createdTask(" + text((void *) task.get()) + ", task 922)";

	// transition is the expected outcome, written out by hand instead of computed from the other
	// two fields, so the table states the rule independently of the code it tests. It holds for
	// one of the four combinations.
	struct Caller {
		const char *name;
		Task *task;
		bool fromUserCode;
		bool transition;
	};
	const std::vector<Caller> callers = {
		{"from user code with a task", creator.get(), true, true},
		{"from user code without a task", nullptr, true, false},
		{"from the runtime with a task", creator.get(), false, false},
		{"from the runtime without a task", nullptr, false, false},
	};

	for (const Caller &caller : callers) {
		// The same operation names recur for each caller, so the trace is what tells a failure of
		// one caller from another's.
		SCOPED_TRACE(caller.name);
		// The hooks are given the transition and not fromUserCode: user code without a task passes
		// true to the point, yet the hook must record false.
		const std::string flag = caller.transition ? "true" : "false";
		const std::vector<std::string> enter = caller.transition
			? std::vector<std::string>{"HW updateTaskCounters(task 921)", paused}
			: std::vector<std::string>{};
		// Puts the caller's own transition before the hooks. With a transition, enterSpawnFunction
		// gives the task counters, paused and "enterSpawnFunction(true)"; without one, just
		// "enterSpawnFunction(false)".
		auto withEnter = [&](std::vector<std::string> hooks) {
			std::vector<std::string> all = enter;
			all.insert(all.end(), hooks.begin(), hooks.end());
			return all;
		};
		// Takes a hook's text up to its last argument and completes it with the flag:
		// "exitUnblockTask(task 922, " becomes "exitUnblockTask(task 922, true)" between the
		// runtime counters and executing, or stands alone ending in "false)".
		auto exitOf = [&](const std::string &hook) {
			if (!caller.transition)
				return std::vector<std::string>{hook + "false)"};
			return std::vector<std::string>{"HW updateRuntimeCounters()", hook + "true)", executing};
		};

		// Creating and submitting form one transition of the caller: enterCreateTask pauses it and
		// exitSubmitTask sets it executing again. The two points in between, exitCreateTask and
		// enterSubmitTask, pass the flag on but record no counter update or status change for the
		// caller.
		check({
			{"enterSpawnFunction", [&]() { Points::enterSpawnFunction(caller.task, caller.fromUserCode); },
				withEnter({"enterSpawnFunction(" + flag + ")"})},
			{"exitSpawnFunction", [&]() { Points::exitSpawnFunction(caller.task, caller.fromUserCode); },
				exitOf("exitSpawnFunction(")},
			{"enterUnblockTask", [&]() { Points::enterUnblockTask(task.get(), caller.task, caller.fromUserCode); },
				withEnter({"enterUnblockTask(task 922, " + flag + ")"})},
			{"exitUnblockTask", [&]() { Points::exitUnblockTask(taskId, caller.task, caller.fromUserCode); },
				exitOf("exitUnblockTask(task 922, ")},
			{"exitCreateTask", [&]() { Points::exitCreateTask(caller.task, caller.fromUserCode); },
				{"exitCreateTask(" + flag + ")"}},
			// Counters and monitoring register the new task whoever submits it.
			{"enterSubmitTask", [&]() { Points::enterSubmitTask(caller.task, task.get(), caller.fromUserCode); },
				{"enterSubmitTask(" + flag + ")", "HW taskCreated(task 922, true)", "Mon taskCreated(task 922)", created}},
			{"exitSubmitTask", [&]() { Points::exitSubmitTask(caller.task, taskId, caller.fromUserCode); },
				exitOf("exitSubmitTask(task 922, ")},
		});

		// The creation hook produces the identifier that the point returns.
		Instrument::Recording::clear();
		// Checked outside the table because the expected text contains the returned identifier,
		// which exists only after the call.
		Instrument::task_id_t newId = Points::enterCreateTask(caller.task, &_codeInfo, &_invocation, 4, caller.fromUserCode);
		EXPECT_EQ(recorded(), withEnter({"enterCreateTask(" + text((void *) &_codeInfo) + ", " + text((void *) &_invocation)
			+ ", 4, " + flag + ", " + text(newId) + ")"}));
		// The comparison above would also hold if the hook and the point both gave a default
		// identifier; this rules that out.
		EXPECT_NE(newId, Instrument::task_id_t());
		Instrument::Recording::clear();
	}
}

// One entry for the whole batch, then each task made ready in array order.
TEST_F(TrackingPointsTest, AddReadyTasksInArrayOrder)
{
	// The identifiers are deliberately out of order, 933, 931, 932, so handling the batch sorted
	// by identifier would fail. The third task has no code and must still be made ready like the
	// others.
	LooseTask first(&_codeInfo, &_invocation, 933);
	LooseTask second(&_codeInfo, &_invocation, 931);
	LooseTask third(&_noCodeInfo, &_invocation, 932);
	Task *tasks[] = {first.get(), second.get(), third.get()};

	check({
		{"enterAddReadyTasks", [&]() { Points::enterAddReadyTasks(tasks, 3); },
			{"enterAddReadyTask()",
				"taskIsReady(task 933)", "Mon taskChangedStatus(task 933, ready)",
				"taskIsReady(task 931)", "Mon taskChangedStatus(task 931, ready)",
				"taskIsReady(task 932)", "Mon taskChangedStatus(task 932, ready)"}},
		{"exitAddReadyTasks", [&]() { Points::exitAddReadyTasks(); },
			{"exitAddReadyTask()"}},
	});
}
