/*
 * Chooses, by explicit specialisation for Backend, which hook templates have a body in this
 * back-end. A full specialisation is an ordinary function, not inline unless marked so, which is
 * why the bodies stay in source files and only declarations appear here. Code that calls a hook
 * with Backend must see its declaration first; otherwise the primary template would be
 * instantiated and the program would be ill-formed, possibly without a diagnostic. A new hook
 * therefore needs both a declaration here and a definition, with parameter types that match the
 * primary template.
 */
#ifndef KORDO_INSTRUMENT_VERBOSE_BACKEND_HPP
#define KORDO_INSTRUMENT_VERBOSE_BACKEND_HPP

// The verbose back-end: the hooks that write a line of the log (when their
// area is on) or hand out an identifier (always), declared here and defined
// in this folder's sources, one per hook family.  Every other hook keeps
// its empty default.  The log itself: InstrumentVerbose.hpp.

#include <cstddef>
#include <cstdint>

#include "instrument/api/InstrumentBackendBase.hpp"

namespace Instrument {
	// Adds no members to BackendBase; it serves as the template argument that selects the
	// specialisations below.
	struct Backend : BackendBase {
	};

	// Task creation and submission (InstrumentAddTask.cpp).
	template <>
	task_id_t enterCreateTask<Backend>(
		kordo_task_info_t *taskInfo,
		kordo_task_invocation_info_t *taskInvokationInfo,
		size_t flags,
		bool taskRuntimeTransition,
		InstrumentationContext const &context);
	// Both sizes are size_t, the original one first. The definition prints them as before and
	// after the alignment fixup, so swapping them would compile and log the wrong figures.
	template <>
	void createdArgsBlock<Backend>(
		task_id_t taskId, void *argsBlockPointer, size_t originalArgsBlockSize, size_t argsBlockSize,
		InstrumentationContext const &context);
	// The object is untyped here, but the definition casts it to Task to find the parent, so no
	// other kind of object may be passed.
	template <>
	void createdTask<Backend>(void *task, task_id_t taskId, InstrumentationContext const &context);
	// The definition leaves taskRuntimeTransition unused: its line shows the task number alone.
	template <>
	void exitSubmitTask<Backend>(task_id_t taskId, bool taskRuntimeTransition, InstrumentationContext const &context);

	// Blocking (InstrumentBlockingAPI.cpp).
	template <>
	void enterBlockCurrentTask<Backend>(task_id_t taskId, bool taskRuntimeTransition, InstrumentationContext const &context);
	// Takes the same parameters as enterBlockCurrentTask, so one task identifier can tie the two
	// calls together.
	template <>
	void exitBlockCurrentTask<Backend>(task_id_t taskId, bool taskRuntimeTransition, InstrumentationContext const &context);
	// Only the entry is specialised; this header declares no exit form for unblocking.
	template <>
	void enterUnblockTask<Backend>(task_id_t taskId, bool taskRuntimeTransition, InstrumentationContext const &context);

	// Compute places (InstrumentComputePlaceManagement.cpp).
	template <>
	compute_place_id_t createdCPU<Backend>(uint32_t virtualCPUId, size_t NUMANode);
	// Gets no arguments, unlike createdCPU, so nothing in the call tells one GPU from another; the
	// returned identifier has to do that.
	template <>
	compute_place_id_t createdCUDAGPU<Backend>();
	// This hook and the next two take the ComputePlace object where the thread hooks take a
	// compute_place_id_t. The reference is const, so they can read the place but not change it
	// through this parameter.
	template <>
	void suspendingComputePlace<Backend>(ComputePlace const &computePlace);
	template <>
	void resumedComputePlace<Backend>(ComputePlace const &computePlace);
	template <>
	void shuttingDownComputePlace<Backend>(ComputePlace const &computePlace);

	// Task bodies (InstrumentTaskExecution.cpp).
	template <>
	void startTask<Backend>(task_id_t taskId, InstrumentationContext const &context);
	// Identical in parameters to startTask and destroyTask, so a mix-up between the three would
	// not be caught by the compiler.
	template <>
	void endTask<Backend>(task_id_t taskId, InstrumentationContext const &context);
	template <>
	void destroyTask<Backend>(task_id_t taskId, InstrumentationContext const &context);

	// Task status (InstrumentTaskStatus.cpp).
	template <>
	void taskIsPending<Backend>(task_id_t taskId, InstrumentationContext const &context);
	template <>
	void taskIsReady<Backend>(task_id_t taskId, InstrumentationContext const &context);
	// The flag separates two cases that share this hook, so a caller has to know the task's
	// previous state.
	template <>
	void taskIsExecuting<Backend>(task_id_t taskId, bool wasBlocked, InstrumentationContext const &context);
	// The reason is an argument of the hook, so one specialisation covers every kind of blocking.
	template <>
	void taskIsBlocked<Backend>(task_id_t taskId, task_blocking_reason_t reason, InstrumentationContext const &context);
	template <>
	void taskIsZombie<Backend>(task_id_t taskId, InstrumentationContext const &context);
	template <>
	void taskIsBeingDeleted<Backend>(task_id_t taskId, InstrumentationContext const &context);
	// long int and the plain long of the recording form are the same type.
	template <>
	void taskHasNewPriority<Backend>(task_id_t taskId, long int priority, InstrumentationContext const &context);

	// Taskwaits (InstrumentTaskWait.cpp).
	template <>
	void enterTaskWait<Backend>(
		task_id_t taskId, char const *invocationSource, task_id_t if0TaskId, bool taskRuntimeTransition,
		InstrumentationContext const &context);
	// Neither the invocation source nor if0TaskId is repeated on exit; taskId is what links this
	// call to its enterTaskWait.
	template <>
	void exitTaskWait<Backend>(task_id_t taskId, bool taskRuntimeTransition, InstrumentationContext const &context);

	// Threads (InstrumentThreadManagement.cpp).
	template <>
	void enterThreadCreation<Backend>(thread_id_t &threadId, compute_place_id_t const &computePlaceId);
	// By value from here on: the identifier was handed out through the reference in
	// enterThreadCreation, which therefore has to run first.
	template <>
	void exitThreadCreation<Backend>(thread_id_t threadId);
	template <>
	void createdThread<Backend>(thread_id_t threadId, compute_place_id_t const &computePlaceId);
	// An overload for external threads follows below. The compiler pairs each specialisation with
	// its primary template by the parameter list, so the identifier type must not be changed here
	// alone.
	template <>
	void threadWillSuspend<Backend>(thread_id_t threadId, compute_place_id_t cpu, bool afterSynchronization);
	template <>
	void threadHasResumed<Backend>(thread_id_t threadId, compute_place_id_t cpu, bool afterSynchronization);
	// The worker form, which gets no identifier; the external form further down does.
	template <>
	void threadWillShutdown<Backend>();
	// Takes a reference so that the definition can give the thread its identifier before
	// createdExternalThread is called.
	template <>
	void precreatedExternalThread<Backend>(external_thread_id_t &threadId);
	// The name arrives as one ExternalThreadName, not as a pack of parts as in the recording form:
	// a full specialisation must fix every template argument, so it could not serve all possible
	// packs. The identifier is again a reference and can be assigned here.
	template <>
	void createdExternalThread<Backend>(external_thread_id_t &threadId, ExternalThreadName const &name);
	// Has neither a CPU nor the afterSynchronization flag, unlike the worker overload.
	template <>
	void threadWillSuspend<Backend>(external_thread_id_t threadId);
	template <>
	void threadHasResumed<Backend>(external_thread_id_t threadId);
	template <>
	void threadWillShutdown<Backend>(external_thread_id_t threadId);

	// User mutexes (InstrumentUserMutex.cpp).
	template <>
	void acquiredUserMutex<Backend>(UserMutex *userMutex, InstrumentationContext const &context);
	// Same signature as acquiredUserMutex and releasedUserMutex; the hook called is what gives the
	// event its meaning.
	template <>
	void blockedOnUserMutex<Backend>(UserMutex *userMutex, InstrumentationContext const &context);
	template <>
	void releasedUserMutex<Backend>(UserMutex *userMutex, InstrumentationContext const &context);

	// Declared accesses (InstrumentDependenciesByAccess.cpp).
	template <>
	void registerTaskAccess<Backend>(
		task_id_t taskId, DataAccessType accessType, bool weak, void *start, size_t length,
		InstrumentationContext const &context);

	// Access objects, links and messages (InstrumentDependenciesByAccessLinks.cpp).
	template <>
	data_access_id_t createdDataAccess<Backend>(
		data_access_id_t *superAccessId, DataAccessType accessType, bool weak, DataAccessRegion const &region,
		bool readSatisfied, bool writeSatisfied, bool globallySatisfied, access_object_type_t objectType,
		task_id_t originatorTaskId, InstrumentationContext const &context);
	// The previous type and weakness come before the new ones and have the same types, so
	// exchanging the pairs compiles but reverses the upgrade.
	template <>
	void upgradedDataAccess<Backend>(
		data_access_id_t &dataAccessId, DataAccessType previousAccessType, bool previousWeakness,
		DataAccessType newAccessType, bool newWeakness, bool becomesUnsatisfied,
		InstrumentationContext const &context);
	// targetTaskId is passed separately because the access identifier alone does not name a task
	// in this interface.
	template <>
	void dataAccessBecomesSatisfied<Backend>(
		data_access_id_t dataAccessId, bool globallySatisfied, task_id_t targetTaskId,
		InstrumentationContext const &context);
	// Returns nothing: the access keeps its identifier and only its region differs.
	template <>
	void modifiedDataAccessRegion<Backend>(
		data_access_id_t dataAccessId, DataAccessRegion const &newRegion, InstrumentationContext const &context);
	// Same parameters as modifiedDataAccessRegion, but it returns an identifier, which the caller
	// needs in order to name the fragment in later hooks.
	template <>
	data_access_id_t fragmentedDataAccess<Backend>(
		data_access_id_t dataAccessId, DataAccessRegion const &newRegion, InstrumentationContext const &context);
	// Also returns an identifier, yet receives no region, so the call itself does not say what the
	// fragment covers.
	template <>
	data_access_id_t createdDataSubaccessFragment<Backend>(
		data_access_id_t dataAccessId, InstrumentationContext const &context);
	template <>
	void completedDataAccess<Backend>(data_access_id_t dataAccessId, InstrumentationContext const &context);
	template <>
	void dataAccessBecomesRemovable<Backend>(data_access_id_t dataAccessId, InstrumentationContext const &context);
	template <>
	void removedDataAccess<Backend>(data_access_id_t dataAccessId, InstrumentationContext const &context);
	// The two ends are named differently: the source by its access identifier, the sink by its
	// task and object type. The source is a non-const reference, so a temporary cannot be passed.
	template <>
	void linkedDataAccesses<Backend>(
		data_access_id_t &sourceAccessId, task_id_t sinkTaskId, access_object_type_t sinkObjectType,
		DataAccessRegion const &region, bool direct, bool bidirectional, InstrumentationContext const &context);
	// Takes the source by value, and neither the region nor the bidirectional flag given on
	// linking. Matching an unlink to its link rests on source, sink and direct.
	template <>
	void unlinkedDataAccesses<Backend>(
		data_access_id_t sourceAccessId, task_id_t sinkTaskId, access_object_type_t sinkObjectType, bool direct,
		InstrumentationContext const &context);
	// Three references of one type in the order old parent, new parent, access; the compiler
	// cannot catch a wrong order.
	template <>
	void reparentedDataAccess<Backend>(
		data_access_id_t &oldSuperAccessId, data_access_id_t &newSuperAccessId, data_access_id_t &dataAccessId,
		InstrumentationContext const &context);
	// Short name first, long name second, both plain C strings.
	template <>
	void newDataAccessProperty<Backend>(
		data_access_id_t dataAccessId, char const *shortPropertyName, char const *longPropertyName,
		InstrumentationContext const &context);
	// The location is a pointer, unlike the region references above, so its type also admits null.
	template <>
	void newDataAccessLocation<Backend>(
		data_access_id_t dataAccessId, MemoryPlace const *newLocation, InstrumentationContext const &context);
	// The current flags come before the old ones, the opposite of upgradedDataAccess, where the
	// previous values lead.
	template <>
	void automataMessage<Backend>(
		data_access_id_t &dataAccessIdFrom, data_access_id_t &dataAccessIdTo, uint32_t flags, uint32_t oldFlags,
		InstrumentationContext const &context);

	// Reductions (InstrumentReductions.cpp).
	template <>
	void enterAllocateReductionInfo<Backend>(
		data_access_id_t dataAccessId, DataAccessRegion const &accessRegion, InstrumentationContext const &context);
	// The info is a parameter on exit but not on entry, where only the access and its region are
	// given.
	template <>
	void exitAllocateReductionInfo<Backend>(
		data_access_id_t dataAccessId, ReductionInfo const &reductionInfo, InstrumentationContext const &context);
	template <>
	void receivedCompatibleReductionInfo<Backend>(
		data_access_id_t dataAccessId, ReductionInfo const &reductionInfo, InstrumentationContext const &context);
	// The one reduction hook here that takes the info by pointer; the others take a reference,
	// which has to be bound to an object.
	template <>
	void deallocatedReductionInfo<Backend>(
		data_access_id_t dataAccessId, ReductionInfo const *reductionInfo, DataAccessRegion const &originalRegion,
		InstrumentationContext const &context);
	template <>
	void enterRetrievePrivateReductionStorage<Backend>(
		DataAccessRegion const &originalRegion, InstrumentationContext const &context);
	// Adds the info and the private storage to the original region given on entry, with the
	// private region before the original.
	template <>
	void exitRetrievePrivateReductionStorage<Backend>(
		ReductionInfo const &reductionInfo, DataAccessRegion const &privateStorage,
		DataAccessRegion const &originalRegion, InstrumentationContext const &context);
	// Takes no region: the private storage first appears as an argument of the matching exit hook.
	template <>
	void enterAllocatePrivateReductionStorage<Backend>(
		ReductionInfo const &reductionInfo, InstrumentationContext const &context);
	template <>
	void exitAllocatePrivateReductionStorage<Backend>(
		ReductionInfo const &reductionInfo, DataAccessRegion const &privateStorage,
		InstrumentationContext const &context);
	template <>
	void enterInitializePrivateReductionStorage<Backend>(
		ReductionInfo const &reductionInfo, DataAccessRegion const &privateStorage,
		InstrumentationContext const &context);
	// Repeats the arguments of its enter hook, so the two can be matched by info and storage.
	template <>
	void exitInitializePrivateReductionStorage<Backend>(
		ReductionInfo const &reductionInfo, DataAccessRegion const &privateStorage,
		InstrumentationContext const &context);
	// Both regions have one type, private storage first and original second; the exit hook keeps
	// the same order.
	template <>
	void enterCombinePrivateReductionStorage<Backend>(
		ReductionInfo const &reductionInfo, DataAccessRegion const &privateStorage,
		DataAccessRegion const &originalRegion, InstrumentationContext const &context);
	template <>
	void exitCombinePrivateReductionStorage<Backend>(
		ReductionInfo const &reductionInfo, DataAccessRegion const &privateStorage,
		DataAccessRegion const &originalRegion, InstrumentationContext const &context);

	// Life cycle (InstrumentInitAndShutdown.cpp, InstrumentLeaderThread.cpp).
	template <>
	void initialize<Backend>();
	// Takes no context, like initialize, so neither can attribute its event to a task through its
	// arguments.
	template <>
	void shutdown<Backend>();
	template <>
	void leaderThreadSpin<Backend>();
}

#endif // KORDO_INSTRUMENT_VERBOSE_BACKEND_HPP
