/*
 * Builds a list of ready-made hook calls that a test can walk, run and compare with what a
 * back-end printed. table() turns each call into a closure stored beside its name and expected
 * text; building the list runs no hook. The arguments come from small helpers: opaque() and its
 * wrappers refer to blank storage, taskType() gives one real task type record, and context() is
 * asked at the moment a call runs. The storage and the record are function-local statics, so the
 * closures can be kept and run after table() has returned.
 */
#ifndef KORDO_TESTS_INSTRUMENT_EVERY_HOOK_HPP
#define KORDO_TESTS_INSTRUMENT_EVERY_HOOK_HPP

// One call of every instrumentation hook, with representative arguments, as
// the runtime makes them.  Every back-end's tests compile this table, so a
// hook missing from the list or called with other arguments fails to build
// there; and the tests check that it names the same hooks as the list's own
// Instrument::forEachHook.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <InstrumentAddTask.hpp>
#include <InstrumentBlockingAPI.hpp>
#include <InstrumentCPULocalData.hpp>
#include <InstrumentComputePlaceId.hpp>
#include <InstrumentComputePlaceManagement.hpp>
#include <InstrumentDataAccessId.hpp>
#include <InstrumentDependenciesByAccess.hpp>
#include <InstrumentDependenciesByAccessLinks.hpp>
#include <InstrumentDependencySubsystemEntryPoints.hpp>
#include <InstrumentExternalThreadId.hpp>
#include <InstrumentExternalThreadLocalData.hpp>
#include <InstrumentFPGAEvents.hpp>
#include <InstrumentInitAndShutdown.hpp>
#include <InstrumentInstrumentationContext.hpp>
#include <InstrumentLeaderThread.hpp>
#include <InstrumentMainThread.hpp>
#include <InstrumentMemory.hpp>
#include <InstrumentPthread.hpp>
#include <InstrumentReductions.hpp>
#include <InstrumentScheduler.hpp>
#include <InstrumentTaskExecution.hpp>
#include <InstrumentTaskId.hpp>
#include <InstrumentTaskStatus.hpp>
#include <InstrumentTaskWait.hpp>
#include <InstrumentTasktypeData.hpp>
#include <InstrumentThreadId.hpp>
#include <InstrumentThreadInstrumentationContext.hpp>
#include <InstrumentThreadLocalData.hpp>
#include <InstrumentThreadManagement.hpp>
#include <InstrumentUserMutex.hpp>
#include <InstrumentWorkerThread.hpp>

#include "kordo/task-info-registration.h"
#include "tasks/TaskInfoData.hpp"

namespace EveryHook {
	//! One hook call: the hook's name, the call, and for the calls whose
	//! arguments matter the text the recording back-end prints for them
	//! (null: not checked).
	struct Call {
		// Not a unique key: overloads and calls with other argument values share a name.
		// taskIsBlocked has three entries, one for each blocking reason passed, and
		// threadWillSuspend has three, two with a thread_id_t and one with an
		// external_thread_id_t.
		char const *name;
		// Takes and returns nothing, since the arguments are bound inside. The result of a hook
		// that has one, such as createdCPU, is dropped here.
		std::function<void()> call;
		// Null and the empty string differ: null means no comparison, while "" expects a hook that
		// prints no arguments, as for pthreadEnd. Items are joined by a comma and a space; default
		// ids read as "task none" or "access none", null pointers as 0, and a null C string as
		// (null). The instrumentation context does not appear in the text.
		char const *arguments;
	};

	//! A reference to a runtime object the hooks only pass through.  The
	//! hook headers see these types incomplete and no hook touches them, so
	//! no object is needed behind the reference.
	template <typename T>
	inline T const &opaque()
	{
		// Each T gets its own zero-filled buffer, and every call for the same T returns the same
		// one. The size is a fixed 64 because sizeof(T) does not compile for an incomplete type,
		// and the alignment is the strictest of the standard scalar types because T's own cannot
		// be asked for either.
		alignas(std::max_align_t) static char storage[64];
		// No T is constructed here, so the result may be bound to a parameter or have its address
		// taken, but no member may be read through it. A hook that starts to look inside such an
		// argument needs a real object, as taskType() provides for task types.
		return *reinterpret_cast<T const *>(storage);
	}

	// Two uses in one call, as in enterCombinePrivateReductionStorage, pass the same address
	// twice, so these entries cannot show whether a back-end mixed its two regions up.
	inline DataAccessRegion const &region()
	{
		return opaque<DataAccessRegion>();
	}

	// The hooks taking this leave it out of their expected text: exitAllocateReductionInfo expects
	// only "access none", for its id, and the private storage hooks expect an empty string.
	inline ReductionInfo const &reductionInfo()
	{
		return opaque<ReductionInfo>();
	}

	inline ComputePlace const &computePlace()
	{
		return opaque<ComputePlace>();
	}

	//! A task type as the registry leaves it: the hooks that read a task's
	//! type (the trace back-end's) find its data.
	inline kordo_task_info_t *taskType()
	{
		// Has to come before info, whose initialiser writes to data and keeps its address. Both
		// are static, so the lambda uses data without capturing it, and the pointer stored in the
		// record stays valid for later calls.
		static TaskInfoData data;
		// The lambda runs once, on the first call of taskType(); a second thread arriving
		// meanwhile waits for it. Later calls return the same, already filled record.
		static kordo_task_info_t info = [] {
			data.setTaskTypeLabel("every-hook");
			// The parentheses value-initialise the record, which for a plain C struct means zeros
			// and null pointers instead of indeterminate values. Only task_type_data is filled in,
			// so a hook that reads another field finds it zero.
			kordo_task_info_t record = kordo_task_info_t();
			record.task_type_data = &data;
			return record;
		}();
		// The pointer is not const and the record is shared, so a change that one hook makes to it
		// is seen by the calls that follow.
		return &info;
	}

	inline Instrument::InstrumentationContext context()
	{
		// Called from inside the closures, so the context is fetched each time a call runs and on
		// the thread that runs it, not when the table is built. Running one entry twice can
		// therefore pass two different contexts.
		return Instrument::ThreadInstrumentationContext::getCurrent();
	}

	//! Every hook once (both forms of the overloaded ones, and the argument
	//! values that a recording back-end must tell apart).
	inline std::vector<Call> table()
	{
		using namespace Instrument;
		// Fetched once and copied into the closures as a pointer to static data. The address can
		// differ between runs, so no fixed text can state it; the two entries that pass it,
		// enterCreateTask and registeredNewSpawnedTaskType, leave their text null.
		kordo_task_info_t *const taskInfo = taskType();
		// Passed only to enterCreateTask. A back-end that comes to read the invocation record
		// there needs a real one here, as taskInfo has.
		kordo_task_invocation_info_t *const invocationInfo = nullptr;
		// Null gives the three hooks that take a mutex a fixed text, "0", where a real object's
		// address could change between runs.
		UserMutex *const userMutex = nullptr;

		// The order follows subject, not the course of a run: mainThreadBegin and initialize come
		// after the task and worker hooks, and the allocator hooks come after shutdown. Set-up
		// that a back-end needs before it can record is thus up to whoever runs the entries.
		// Paired entries vary their values: a back-end that printed false for every
		// threadWillSuspend would match the entry for CPU 2 and miss the one for CPU 3.
		return {
			// Task creation and submission.
			{"enterCreateTask", [=] { enterCreateTask(taskInfo, invocationInfo, 4, true, context()); }, nullptr},
			{"createdArgsBlock", [=] { createdArgsBlock(task_id_t(), nullptr, 13, 16, context()); }, "task none, 0, 13, 16"},
			{"exitCreateTask", [=] { exitCreateTask(true); }, "true"},
			{"enterSubmitTask", [=] { enterSubmitTask(false); }, "false"},
			{"createdTask", [=] { createdTask(nullptr, task_id_t(), context()); }, "0, task none"},
			{"exitSubmitTask", [=] { exitSubmitTask(task_id_t(), true, context()); }, "task none, true"},
			{"enterSpawnFunction", [=] { enterSpawnFunction(true); }, "true"},
			{"exitSpawnFunction", [=] { exitSpawnFunction(false); }, "false"},
			{"registeredNewSpawnedTaskType", [=] { registeredNewSpawnedTaskType(taskInfo); }, nullptr},

			// Task status.
			{"taskIsPending", [=] { taskIsPending(task_id_t(), context()); }, "task none"},
			{"taskIsReady", [=] { taskIsReady(task_id_t(), context()); }, "task none"},
			{"taskIsExecuting", [=] { taskIsExecuting(task_id_t(), false, context()); }, "task none, false"},
			{"taskIsExecuting", [=] { taskIsExecuting(task_id_t(), true, context()); }, "task none, true"},
			{"taskIsBlocked", [=] { taskIsBlocked(task_id_t(), in_taskwait_blocking_reason, context()); },
				"task none, in_taskwait_blocking_reason"},
			{"taskIsBlocked", [=] { taskIsBlocked(task_id_t(), in_mutex_blocking_reason, context()); },
				"task none, in_mutex_blocking_reason"},
			{"taskIsBlocked", [=] { taskIsBlocked(task_id_t(), user_requested_blocking_reason, context()); },
				"task none, user_requested_blocking_reason"},
			{"taskIsZombie", [=] { taskIsZombie(task_id_t(), context()); }, "task none"},
			{"taskIsBeingDeleted", [=] { taskIsBeingDeleted(task_id_t(), context()); }, "task none"},
			{"taskHasNewPriority", [=] { taskHasNewPriority(task_id_t(), -3, context()); }, "task none, -3"},

			// Task body.
			{"startTask", [=] { startTask(task_id_t(), context()); }, "task none"},
			{"endTask", [=] { endTask(task_id_t(), context()); }, "task none"},
			{"destroyTask", [=] { destroyTask(task_id_t(), context()); }, "task none"},

			// Taskwait.
			{"enterTaskWait", [=] { enterTaskWait(task_id_t(), "main.c:12", task_id_t(), true, context()); },
				"task none, main.c:12, task none, true"},
			{"enterTaskWait", [=] { enterTaskWait(task_id_t(), nullptr, task_id_t(), false, context()); },
				"task none, (null), task none, false"},
			{"exitTaskWait", [=] { exitTaskWait(task_id_t(), false, context()); }, "task none, false"},

			// Blocking and timed waits.
			{"enterBlockCurrentTask", [=] { enterBlockCurrentTask(task_id_t(), true, context()); }, "task none, true"},
			{"exitBlockCurrentTask", [=] { exitBlockCurrentTask(task_id_t(), true, context()); }, "task none, true"},
			{"enterUnblockTask", [=] { enterUnblockTask(task_id_t(), false, context()); }, "task none, false"},
			{"exitUnblockTask", [=] { exitUnblockTask(task_id_t(), false, context()); }, "task none, false"},
			{"enterWaitFor", [=] { enterWaitFor(task_id_t(), context()); }, "task none"},
			{"exitWaitFor", [=] { exitWaitFor(task_id_t(), context()); }, "task none"},

			// User mutexes.
			{"enterUserMutexLock", [=] { enterUserMutexLock(context()); }, ""},
			{"exitUserMutexLock", [=] { exitUserMutexLock(context()); }, ""},
			{"enterUserMutexUnlock", [=] { enterUserMutexUnlock(context()); }, ""},
			{"exitUserMutexUnlock", [=] { exitUserMutexUnlock(context()); }, ""},
			{"acquiredUserMutex", [=] { acquiredUserMutex(userMutex, context()); }, "0"},
			{"blockedOnUserMutex", [=] { blockedOnUserMutex(userMutex, context()); }, "0"},
			{"releasedUserMutex", [=] { releasedUserMutex(userMutex, context()); }, "0"},

			// Kernel threads.
			{"pthreadCreate", [=] { pthreadCreate(-1, nullptr); }, "-1, 0"},
			{"pthreadBegin", [=] { pthreadBegin(100, -1, nullptr); }, "100, -1, 0"},
			{"pthreadEnd", [=] { pthreadEnd(); }, ""},
			{"pthreadBind", [=] { pthreadBind(101, 3); }, "101, 3"},
			{"pthreadSignal", [=] { pthreadSignal(102); }, "102"},
			{"pthreadPause", [=] { pthreadPause(); }, ""},
			{"pthreadResume", [=] { pthreadResume(); }, ""},
			{"pthreadCool", [=] { pthreadCool(); }, ""},

			// Worker threads.
			{"workerThreadBegin", [=] { workerThreadBegin(); }, ""},
			{"enterSpongeMode", [=] { enterSpongeMode(); }, ""},
			{"exitSpongeMode", [=] { exitSpongeMode(); }, ""},
			{"workerThreadObtainedTask", [=] { workerThreadObtainedTask(); }, ""},
			{"enterHandleTask", [=] { enterHandleTask(); }, ""},
			{"exitHandleTask", [=] { exitHandleTask(); }, ""},
			{"workerThreadSpins", [=] { workerThreadSpins(); }, ""},
			{"workerThreadEnd", [=] { workerThreadEnd(); }, ""},
			{"workerThreadBusyWaits", [=] { workerThreadBusyWaits(); }, ""},
			{"workerProgressing", [=] { workerProgressing(); }, ""},
			{"workerResting", [=] { workerResting(); }, ""},
			{"workerAbsorbing", [=] { workerAbsorbing(); }, ""},
			{"enterSwitchTo", [=] { enterSwitchTo(); }, ""},
			{"exitSwitchTo", [=] { exitSwitchTo(); }, ""},
			{"enterSuspend", [=] { enterSuspend(); }, ""},
			{"exitSuspend", [=] { exitSuspend(); }, ""},
			{"enterResume", [=] { enterResume(); }, ""},
			{"exitResume", [=] { exitResume(); }, ""},

			// Thread management.
			{"enterThreadCreation", [=] { thread_id_t id; enterThreadCreation(id, compute_place_id_t(2)); }, nullptr},
			{"exitThreadCreation", [=] { exitThreadCreation(thread_id_t()); }, "thread none"},
			{"createdThread", [=] { createdThread(thread_id_t(), compute_place_id_t(2)); }, "thread none, cpu 2"},
			{"threadWillSuspend", [=] { threadWillSuspend(thread_id_t(), compute_place_id_t(2), false); },
				"thread none, cpu 2, false"},
			{"threadWillSuspend", [=] { threadWillSuspend(thread_id_t(), compute_place_id_t(3), true); },
				"thread none, cpu 3, true"},
			{"threadSuspending", [=] { threadSuspending(thread_id_t()); }, "thread none"},
			{"threadSynchronizationCompleted", [=] { threadSynchronizationCompleted(thread_id_t()); }, "thread none"},
			{"threadHasResumed", [=] { threadHasResumed(thread_id_t(), compute_place_id_t(2), false); },
				"thread none, cpu 2, false"},
			{"threadHasResumed", [=] { threadHasResumed(thread_id_t(), compute_place_id_t(0), true); },
				"thread none, cpu 0, true"},
			{"threadBindRemote", [=] { threadBindRemote(thread_id_t(), compute_place_id_t(4)); }, "thread none, cpu 4"},
			{"threadWillShutdown", [=] { threadWillShutdown(); }, ""},
			{"precreatedExternalThread", [=] { external_thread_id_t id; precreatedExternalThread(id); }, nullptr},
			{"createdExternalThread", [=] { external_thread_id_t id; createdExternalThread(id, "worker-", 7, "-x"); }, nullptr},
			{"threadWillSuspend", [=] { threadWillSuspend(external_thread_id_t()); }, "external-thread none"},
			{"threadHasResumed", [=] { threadHasResumed(external_thread_id_t()); }, "external-thread none"},
			{"threadWillShutdown", [=] { threadWillShutdown(external_thread_id_t()); }, "external-thread none"},

			// Compute places.
			{"createdCPU", [=] { createdCPU(5, 1); }, "5, 1, cpu 5"},
			{"createdCUDAGPU", [=] { createdCUDAGPU(); }, ""},
			{"suspendingComputePlace", [=] { suspendingComputePlace(computePlace()); }, ""},
			{"resumedComputePlace", [=] { resumedComputePlace(computePlace()); }, ""},
			{"shuttingDownComputePlace", [=] { shuttingDownComputePlace(computePlace()); }, ""},

			// Scheduler.
			{"enterAddReadyTask", [=] { enterAddReadyTask(); }, ""},
			{"exitAddReadyTask", [=] { exitAddReadyTask(); }, ""},
			{"enterGetReadyTask", [=] { enterGetReadyTask(); }, ""},
			{"exitGetReadyTask", [=] { exitGetReadyTask(); }, ""},
			{"enterProcessReadyTasks", [=] { enterProcessReadyTasks(); }, ""},
			{"exitProcessReadyTasks", [=] { exitProcessReadyTasks(); }, ""},
			{"enterSchedulerLock", [=] { enterSchedulerLock(); }, ""},
			{"schedulerLockBecomesServer", [=] { schedulerLockBecomesServer(); }, ""},
			{"schedulerLockServesTask", [=] { schedulerLockServesTask(task_id_t()); }, "task none"},
			{"exitSchedulerLockAsClient", [=] { exitSchedulerLockAsClient(task_id_t()); }, "task none"},
			{"exitSchedulerLockAsClient", [=] { exitSchedulerLockAsClient(); }, ""},
			{"exitSchedulerLockAsServer", [=] { exitSchedulerLockAsServer(task_id_t()); }, "task none"},
			{"exitSchedulerLockAsServer", [=] { exitSchedulerLockAsServer(); }, ""},

			// Leader thread.
			{"leaderThreadBegin", [=] { leaderThreadBegin(); }, ""},
			{"leaderThreadSpin", [=] { leaderThreadSpin(); }, ""},
			{"leaderThreadEnd", [=] { leaderThreadEnd(); }, ""},

			// Dependency entry points.
			{"enterRegisterTaskDataAcesses", [=] { enterRegisterTaskDataAcesses(); }, ""},
			{"exitRegisterTaskDataAcesses", [=] { exitRegisterTaskDataAcesses(); }, ""},
			{"enterUnregisterTaskDataAcesses", [=] { enterUnregisterTaskDataAcesses(); }, ""},
			{"exitUnregisterTaskDataAcesses", [=] { exitUnregisterTaskDataAcesses(); }, ""},

			// Declared accesses.
			{"registerTaskAccess", [=] { registerTaskAccess(task_id_t(), READWRITE_ACCESS_TYPE, true, nullptr, 4096, context()); },
				"task none, 3, true, 0, 4096"},
			{"registerTaskAccess", [=] { registerTaskAccess(task_id_t(), NO_ACCESS_TYPE, false, nullptr, 0, context()); },
				"task none, 0, false, 0, 0"},

			// Access objects and links.
			{"createdDataAccess", [=] {
				// Together with linkedDataAccesses and unlinkedDataAccesses this passes three
				// different object types. The text is null, so the entry checks only that the hook
				// accepts these arguments.
				createdDataAccess(nullptr, REDUCTION_ACCESS_TYPE, false, region(), false, false, false,
					taskwait_type, task_id_t(), context());
			}, nullptr},
			{"upgradedDataAccess", [=] {
				// A named id because the hook takes it by reference, and a non-const reference
				// cannot bind to a temporary. It is local to the closure, so each run starts from
				// a default id and nothing written to it reaches another entry.
				data_access_id_t id;
				// Access types print as numbers, here 1 for READ_ACCESS_TYPE and 3 for
				// READWRITE_ACCESS_TYPE. The two types and the flags after them differ, so a
				// back-end that swapped the pairs would print 3, false, 1, true and not match.
				upgradedDataAccess(id, READ_ACCESS_TYPE, true, READWRITE_ACCESS_TYPE, false, true, context());
			}, "access none, 1, true, 3, false, true"},
			{"dataAccessBecomesSatisfied", [=] { dataAccessBecomesSatisfied(data_access_id_t(), true, task_id_t(), context()); },
				"access none, true, task none"},
			{"modifiedDataAccessRegion", [=] { modifiedDataAccessRegion(data_access_id_t(), region(), context()); }, "access none"},
			{"fragmentedDataAccess", [=] { fragmentedDataAccess(data_access_id_t(), region(), context()); }, nullptr},
			{"createdDataSubaccessFragment", [=] { createdDataSubaccessFragment(data_access_id_t(), context()); }, nullptr},
			{"completedDataAccess", [=] { completedDataAccess(data_access_id_t(), context()); }, "access none"},
			{"dataAccessBecomesRemovable", [=] { dataAccessBecomesRemovable(data_access_id_t(), context()); }, "access none"},
			{"removedDataAccess", [=] { removedDataAccess(data_access_id_t(), context()); }, "access none"},
			{"linkedDataAccesses", [=] {
				data_access_id_t id;
				// The region sits between the link type and the two flags in the call but has no
				// item in the expected text.
				linkedDataAccesses(id, task_id_t(), top_level_sink_type, region(), true, false, context());
			}, "access none, task none, top_level_sink_type, true, false"},
			{"unlinkedDataAccesses", [=] {
				unlinkedDataAccesses(data_access_id_t(), task_id_t(), entry_fragment_type, true, context());
			}, "access none, task none, entry_fragment_type, true"},
			{"reparentedDataAccess", [=] {
				// All three ids are default ones, so the text proves that three are printed but
				// not in which order.
				data_access_id_t oldSuper, newSuper, id;
				reparentedDataAccess(oldSuper, newSuper, id, context());
			}, "access none, access none, access none"},
			{"automataMessage", [=] {
				data_access_id_t from, to;
				// The last two values differ, so swapping them would show as 0, 31.
				automataMessage(from, to, 31, 0, context());
			}, "access none, access none, 31, 0"},
			{"newDataAccessProperty", [=] { newDataAccessProperty(data_access_id_t(), "RSat", "Read Satisfied", context()); },
				"access none, RSat, Read Satisfied"},
			{"newDataAccessLocation", [=] { newDataAccessLocation(data_access_id_t(), nullptr, context()); }, "access none, 0"},

			// Reductions.
			{"enterAllocateReductionInfo", [=] { enterAllocateReductionInfo(data_access_id_t(), region(), context()); }, "access none"},
			{"exitAllocateReductionInfo", [=] { exitAllocateReductionInfo(data_access_id_t(), reductionInfo(), context()); }, "access none"},
			{"receivedCompatibleReductionInfo", [=] {
				receivedCompatibleReductionInfo(data_access_id_t(), reductionInfo(), context());
			}, "access none"},
			{"deallocatedReductionInfo", [=] { deallocatedReductionInfo(data_access_id_t(), nullptr, region(), context()); },
				"access none, 0"},
			{"enterRetrievePrivateReductionStorage", [=] { enterRetrievePrivateReductionStorage(region(), context()); }, ""},
			{"exitRetrievePrivateReductionStorage", [=] {
				// Both region arguments are the same object; the empty text expects neither to be
				// printed.
				exitRetrievePrivateReductionStorage(reductionInfo(), region(), region(), context());
			}, ""},
			{"enterAllocatePrivateReductionStorage", [=] { enterAllocatePrivateReductionStorage(reductionInfo(), context()); }, ""},
			{"exitAllocatePrivateReductionStorage", [=] {
				exitAllocatePrivateReductionStorage(reductionInfo(), region(), context());
			}, ""},
			{"enterInitializePrivateReductionStorage", [=] {
				enterInitializePrivateReductionStorage(reductionInfo(), region(), context());
			}, ""},
			{"exitInitializePrivateReductionStorage", [=] {
				exitInitializePrivateReductionStorage(reductionInfo(), region(), context());
			}, ""},
			{"enterCombinePrivateReductionStorage", [=] {
				enterCombinePrivateReductionStorage(reductionInfo(), region(), region(), context());
			}, ""},
			{"exitCombinePrivateReductionStorage", [=] {
				exitCombinePrivateReductionStorage(reductionInfo(), region(), region(), context());
			}, ""},

			// Back-end life cycle.
			{"mainThreadBegin", [=] { mainThreadBegin(); }, ""},
			{"initialize", [=] { initialize(); }, ""},
			{"addCPUs", [=] { addCPUs(); }, ""},
			{"preinitFinished", [=] { preinitFinished(); }, ""},
			{"shutdown", [=] { shutdown(); }, ""},
			{"mainThreadEnd", [=] { mainThreadEnd(); }, ""},

			// Runtime allocator.
			{"memoryAllocEnter", [=] { memoryAllocEnter(); }, ""},
			{"memoryAllocExit", [=] { memoryAllocExit(); }, ""},
			{"memoryFreeEnter", [=] { memoryFreeEnter(); }, ""},
			{"memoryFreeExit", [=] { memoryFreeExit(); }, ""},

			// FPGA events.
			{"getCPUTimeForFPGA", [=] { getCPUTimeForFPGA(); }, ""},
			{"startFPGAInstrumentationNewThread", [=] { startFPGAInstrumentationNewThread(); }, ""},
			{"emitFPGAEvent", [=] { emitFPGAEvent(UINT64_MAX, 9, 2, 1234); }, "18446744073709551615, 9, 2, 1234"},
			{"enterUnorderedRegion", [=] { enterUnorderedRegion(); }, ""},
			{"exitUnorderedRegion", [=] { exitUnorderedRegion(); }, ""},
			{"stopFPGAInstrumentation", [=] { stopFPGAInstrumentation(); }, ""},
			{"startFPGAInstrumentation", [=] { startFPGAInstrumentation(); }, ""},
			{"emitReverseOffloadingEvent", [=] { emitReverseOffloadingEvent(36, 1); }, "36, 1"},
		};
	}
}

#endif // KORDO_TESTS_INSTRUMENT_EVERY_HOOK_HPP
