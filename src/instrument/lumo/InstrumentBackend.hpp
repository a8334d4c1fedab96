/*
 * Turns runtime hooks into trace events by specialising the hook templates for Backend, so that a
 * hook call becomes calls to Lumo emitters. Paired hooks write the two ends of a range; where the
 * worker, task-body and wait hooks write two events at each end, the leaving hook mirrors the
 * order of the entering one, which keeps the ranges nested. enterCreateTask assigns the task's
 * number and returns it, and the hooks for bodies and waits write the _taskId they are given,
 * which ties the events of one task together.
 */
#ifndef KORDO_INSTRUMENT_LUMO_BACKEND_HPP
#define KORDO_INSTRUMENT_LUMO_BACKEND_HPP

// The trace back-end: the hooks that write events, each with its events in
// the order it writes them.  The emitters and the stream rules are in
// InstrumentLumo.hpp; the hooks that need runtime headers (or do more than
// emit) are defined in InstrumentLumo.cpp.  Every other hook keeps its empty
// default.

#include <cstddef>
#include <cstdint>

#include <sys/types.h>

#include "instrument/api/InstrumentBackendBase.hpp"
#include "InstrumentLumo.hpp"

namespace Instrument {
	// Adds no members: it is the type the hook templates take by default, so a call without
	// template arguments selects the specialisations below.
	struct Backend : BackendBase {
	};

	// Start and end of the process, on the main thread.
	template <>
	void mainThreadBegin<Backend>();

	// A specialisation defined in a .cpp file must still be declared here, before its first use,
	// or a caller could instantiate the general template instead. Those with a body in this header
	// need inline, which a full specialisation does not get by itself.
	template <>
	void mainThreadEnd<Backend>();

	template <>
	void addCPUs<Backend>();

	template <>
	void preinitFinished<Backend>();

	// Threads the runtime creates.
	template <>
	inline void pthreadCreate<Backend>(int32_t cpu, void *arg)
	{
		Lumo::threadCreate(cpu, Lumo::threadTag(arg));
	}

	template <>
	void pthreadBegin<Backend>(pid_t creatorTid, int32_t cpu, void *arg);

	template <>
	void pthreadEnd<Backend>();

	template <>
	inline void pthreadBind<Backend>(pid_t tid, int32_t cpu)
	{
		// The hook takes the thread first, the emitter the CPU first. Both are plain integers, so
		// the compiler would not notice a swap.
		Lumo::affinityRemote(cpu, (int32_t) tid);
	}

	template <>
	inline void pthreadSignal<Backend>(pid_t tid)
	{
		Lumo::threadSignal((int32_t) tid);
	}

	template <>
	inline void pthreadPause<Backend>()
	{
		Lumo::threadPause();
	}

	template <>
	inline void pthreadResume<Backend>()
	{
		Lumo::threadResume();
	}

	template <>
	inline void pthreadCool<Backend>()
	{
		Lumo::threadCool();
	}

	template <>
	inline void threadWillSuspend<Backend>(thread_id_t, compute_place_id_t, bool afterSynchronization)
	{
		// Only a worker giving up its CPU is reported; parking for the start-up synchronisation
		// (false) writes nothing.
		if (afterSynchronization)
			Lumo::threadCool();
	}

	// Workers.
	template <>
	inline void workerThreadBegin<Backend>()
	{
		// The thread's type is opened before the loop range, so workerThreadEnd has to close the
		// loop first and the type last.
		Lumo::threadTypeBegin('W');
		Lumo::workerLoopEnter();
	}

	template <>
	inline void workerThreadEnd<Backend>()
	{
		Lumo::workerLoopExit();
		Lumo::threadTypeEnd('W');
	}

	template <>
	inline void enterHandleTask<Backend>()
	{
		// Wider than the range startTask opens: it also covers the task's finalisation.
		Lumo::handleTaskEnter();
	}

	template <>
	inline void exitHandleTask<Backend>()
	{
		Lumo::handleTaskExit();
	}

	template <>
	inline void enterSwitchTo<Backend>()
	{
		Lumo::switchToEnter();
	}

	template <>
	inline void exitSwitchTo<Backend>()
	{
		Lumo::switchToExit();
	}

	template <>
	inline void enterSuspend<Backend>()
	{
		Lumo::suspendEnter();
	}

	template <>
	inline void exitSuspend<Backend>()
	{
		Lumo::suspendExit();
	}

	template <>
	inline void enterResume<Backend>()
	{
		Lumo::resumeEnter();
	}

	template <>
	inline void exitResume<Backend>()
	{
		Lumo::resumeExit();
	}

	template <>
	inline void enterSpongeMode<Backend>()
	{
		Lumo::spongeModeEnter();
	}

	template <>
	inline void exitSpongeMode<Backend>()
	{
		Lumo::spongeModeExit();
	}

	// Worker status: an event only when it changes (InstrumentLumo.cpp).
	template <>
	void workerProgressing<Backend>();

	template <>
	void workerResting<Backend>();

	template <>
	void workerAbsorbing<Backend>();

	// The leader thread.
	template <>
	inline void leaderThreadBegin<Backend>()
	{
		Lumo::threadTypeBegin('L');
	}

	template <>
	inline void leaderThreadEnd<Backend>()
	{
		Lumo::threadTypeEnd('L');
	}

	// Scheduler.
	template <>
	inline void enterProcessReadyTasks<Backend>()
	{
		Lumo::processReadyEnter();
	}

	template <>
	inline void exitProcessReadyTasks<Backend>()
	{
		Lumo::processReadyExit();
	}

	template <>
	inline void schedulerLockBecomesServer<Backend>()
	{
		// The server range opens here and not in enterSchedulerLock, because only now is the
		// thread known to own the lock. Either overload of exitSchedulerLockAsServer closes it.
		Lumo::schedulerServerEnter();
	}

	// Only the overload with a task is specialised; a client released without one writes no event.
	template <>
	inline void exitSchedulerLockAsClient<Backend>(task_id_t)
	{
		Lumo::schedulerReceiveTask();
	}

	template <>
	inline void schedulerLockServesTask<Backend>(task_id_t)
	{
		Lumo::schedulerAssignTask();
	}

	template <>
	inline void exitSchedulerLockAsServer<Backend>()
	{
		Lumo::schedulerServerExit();
	}

	template <>
	inline void exitSchedulerLockAsServer<Backend>(task_id_t)
	{
		// Written before the exit so that the self-assignment falls inside the server range.
		Lumo::schedulerSelfAssignTask();
		Lumo::schedulerServerExit();
	}

	template <>
	inline void enterAddReadyTask<Backend>()
	{
		Lumo::addReadyEnter();
	}

	template <>
	inline void exitAddReadyTask<Backend>()
	{
		Lumo::addReadyExit();
	}

	// Task creation, submission and spawning.
	template <>
	inline task_id_t enterCreateTask<Backend>(
		kordo_task_info_t *taskInfo,
		kordo_task_invocation_info_t *,
		size_t,
		bool,
		InstrumentationContext const &
	) {
		// Opens the range before anything else, so that a type declaration written below lies
		// within it; exitCreateTask closes it.
		Lumo::createTaskEnter();
		task_id_t taskId;
		taskId.assignNewId();
		// May declare the type first ("6Yc"), when no one has yet.
		const uint32_t typeId = Lumo::getTaskTypeId(taskInfo);
		// The type id is fetched in its own step before this event, so a type declared on the way
		// precedes the first task that refers to it.
		Lumo::taskCreate(taskId._taskId, typeId);
		return taskId;
	}

	template <>
	inline void exitCreateTask<Backend>(bool)
	{
		Lumo::createTaskExit();
	}

	template <>
	inline void enterSubmitTask<Backend>(bool)
	{
		Lumo::submitEnter();
	}

	template <>
	inline void exitSubmitTask<Backend>(task_id_t, bool, InstrumentationContext const &)
	{
		Lumo::submitExit();
	}

	template <>
	inline void enterSpawnFunction<Backend>(bool)
	{
		Lumo::spawnFunctionEnter();
	}

	template <>
	inline void exitSpawnFunction<Backend>(bool)
	{
		Lumo::spawnFunctionExit();
	}

	template <>
	void registeredNewSpawnedTaskType<Backend>(kordo_task_info_t *taskInfo);

	// Task bodies.
	template <>
	inline void startTask<Backend>(task_id_t taskId, InstrumentationContext const &)
	{
		// For a task numbered 7, the sequence is taskBodyEnter, taskExecute(7), then from endTask
		// taskEnd(7), taskBodyExit.
		Lumo::taskBodyEnter();
		Lumo::taskExecute(taskId._taskId);
	}

	template <>
	inline void endTask<Backend>(task_id_t taskId, InstrumentationContext const &)
	{
		Lumo::taskEnd(taskId._taskId);
		Lumo::taskBodyExit();
	}

	// Blocking, timed waits and taskwaits.
	template <>
	inline void enterBlockCurrentTask<Backend>(task_id_t taskId, bool, InstrumentationContext const &)
	{
		// The pause is written inside the blocking range, and exitBlockCurrentTask writes the
		// resume before closing that range.
		Lumo::blockEnter();
		Lumo::taskPause(taskId._taskId);
	}

	template <>
	inline void exitBlockCurrentTask<Backend>(task_id_t taskId, bool, InstrumentationContext const &)
	{
		Lumo::taskResume(taskId._taskId);
		Lumo::blockExit();
	}

	template <>
	inline void enterUnblockTask<Backend>(task_id_t, bool, InstrumentationContext const &)
	{
		// Marks only the unblocking call. The task's resume is written by exitBlockCurrentTask,
		// once the task continues.
		Lumo::unblockEnter();
	}

	template <>
	inline void exitUnblockTask<Backend>(task_id_t, bool, InstrumentationContext const &)
	{
		Lumo::unblockExit();
	}

	template <>
	inline void enterWaitFor<Backend>(task_id_t taskId, InstrumentationContext const &)
	{
		Lumo::waitForEnter();
		Lumo::taskPause(taskId._taskId);
	}

	template <>
	inline void exitWaitFor<Backend>(task_id_t taskId, InstrumentationContext const &)
	{
		Lumo::taskResume(taskId._taskId);
		Lumo::waitForExit();
	}

	template <>
	inline void enterTaskWait<Backend>(
		task_id_t taskId,
		char const *,
		task_id_t,
		bool taskRuntimeTransition,
		InstrumentationContext const &
	) {
		Lumo::taskWaitEnter();
		// With true the whole wait writes enter, pause, resume, exit; with false only enter and
		// exit. exitTaskWait must get the same flag, or a pause or a resume is left without its
		// partner.
		if (taskRuntimeTransition)
			Lumo::taskPause(taskId._taskId);
	}

	template <>
	inline void exitTaskWait<Backend>(
		task_id_t taskId,
		bool taskRuntimeTransition,
		InstrumentationContext const &
	) {
		if (taskRuntimeTransition)
			Lumo::taskResume(taskId._taskId);
		Lumo::taskWaitExit();
	}

	// Dependencies.
	template <>
	inline void enterRegisterTaskDataAcesses<Backend>()
	{
		Lumo::registerAccessesEnter();
	}

	template <>
	inline void exitRegisterTaskDataAcesses<Backend>()
	{
		Lumo::registerAccessesExit();
	}

	template <>
	inline void enterUnregisterTaskDataAcesses<Backend>()
	{
		Lumo::unregisterAccessesEnter();
	}

	template <>
	inline void exitUnregisterTaskDataAcesses<Backend>()
	{
		Lumo::unregisterAccessesExit();
	}

	// The runtime's allocator: only where a stream is ready.
	template <>
	inline void memoryAllocEnter<Backend>()
	{
		// The Lumo qualifier is needed: the bare name would find the hook itself.
		Lumo::memoryAllocEnter();
	}

	template <>
	inline void memoryAllocExit<Backend>()
	{
		Lumo::memoryAllocExit();
	}

	template <>
	inline void memoryFreeEnter<Backend>()
	{
		Lumo::memoryFreeEnter();
	}

	template <>
	inline void memoryFreeExit<Backend>()
	{
		Lumo::memoryFreeExit();
	}

	// FPGA events (InstrumentLumo.cpp).
	template <>
	uint64_t getCPUTimeForFPGA<Backend>();

	template <>
	void startFPGAInstrumentation<Backend>();

	template <>
	void startFPGAInstrumentationNewThread<Backend>();

	template <>
	void stopFPGAInstrumentation<Backend>();

	template <>
	void emitFPGAEvent<Backend>(uint64_t value, uint32_t eventId, uint32_t eventType, uint64_t utime);

	template <>
	void emitReverseOffloadingEvent<Backend>(uint64_t value, uint32_t eventType);

	template <>
	inline void enterUnorderedRegion<Backend>()
	{
		Lumo::unorderedEnter();
	}

	// Closes the range that enterUnorderedRegion opened, so the two must be called in pairs.
	template <>
	inline void exitUnorderedRegion<Backend>()
	{
		Lumo::unorderedExit();
	}
}

#endif // KORDO_INSTRUMENT_LUMO_BACKEND_HPP
