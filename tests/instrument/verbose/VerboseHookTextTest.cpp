// Every writing hook of the verbose back-end, from its arguments to the exact
// line it logs: one row per hook and case, with only the row's area on.
// "{id}" in a row's line stands for the identifier the call hands out.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <InstrumentAddTask.hpp>
#include <InstrumentBlockingAPI.hpp>
#include <InstrumentComputePlaceManagement.hpp>
#include <InstrumentDependenciesByAccess.hpp>
#include <InstrumentDependenciesByAccessLinks.hpp>
#include <InstrumentReductions.hpp>
#include <InstrumentTaskExecution.hpp>
#include <InstrumentTaskStatus.hpp>
#include <InstrumentTaskWait.hpp>
#include <InstrumentThreadInstrumentationContext.hpp>
#include <InstrumentThreadManagement.hpp>
#include <InstrumentUserMutex.hpp>

#include "VerboseTestSupport.hpp"
#include "dependencies/linear-regions-fragmented/HostEnvironment.hpp"
#include "dependencies/linear-regions-fragmented/ReductionInfo.hpp"
#include "hardware/places/ComputePlace.hpp"
#include "hardware/places/MemoryPlace.hpp"
#include "tasks/Task.hpp"

using namespace Instrument;
using namespace VerboseTest;

namespace {
	// The host first (reductions need it), then the back-end.
	::testing::Environment *const host = ::testing::AddGlobalTestEnvironment(new DependencyTest::HostEnvironment());
	::testing::Environment *const backend = ::testing::AddGlobalTestEnvironment(new InitializedBackend());

	// Passed below as both function arguments of the sample ReductionInfo. With an empty body, a
	// call to either would leave the bytes of Objects::data as they are.
	void noReduction(void *, void *, size_t)
	{
	}

	//! The runtime objects the hooks print.
	struct Objects {
		// One buffer supplies the addresses for the rows. Bytes 0 to 63 are region, 64 to 95 are
		// other, 128 to 143 are privateStorage, and userMutex points at byte 200. The regions keep
		// addresses into this very array, so an Objects must stay where it was built: a copy would
		// still point into the first one.
		alignas(64) char data[256] = {};
		// The three regions differ in both start and size (64, 32 and 16 bytes), so a hook that
		// prints the wrong one of its regions cannot match the expected text by chance.
		DataAccessRegion region{data, 64};
		DataAccessRegion other{data + 64, 32};
		DataAccessRegion privateStorage{data + 128, 16};
		// Memory place 0 is expected to print as type:host and the FPGA place 2 as type:unknown.
		// The two indices differ from each other and from the -1 that the row without a location
		// expects.
		MemoryPlace hostPlace{0, kordo_host_device};
		MemoryPlace fpgaPlace{2, kordo_fpga_device};
		ComputePlace computePlace{4, kordo_host_device};
		// The C structs are value-initialized, so the fields that the constructor does not set are
		// zero or null instead of indeterminate.
		kordo_task_implementation_info_t fibImplementation{};
		kordo_task_implementation_info_t unlabelledImplementation{};
		kordo_task_info_t fib{};
		kordo_task_info_t unlabelled{};
		kordo_task_invocation_info_t callSite{};
		// The child keeps a raw pointer to the parent. Members are destroyed in reverse order of
		// declaration, so with the parent declared first it would outlive the child if an Objects
		// were ever destroyed.
		std::unique_ptr<Task> parent;
		std::unique_ptr<Task> child;
		std::unique_ptr<Task> orphan;
		std::unique_ptr<ReductionInfo> reduction;
		// There is no UserMutex at this address. The rows compare only the printed pointer, so a
		// mutex hook that read through it would be interpreting plain buffer bytes.
		UserMutex *userMutex = reinterpret_cast<UserMutex *>(data + 200);

		// The order matters: the implementations are filled before they are copied, and the task
		// infos and the call site are complete before the tasks receive pointers to them.
		Objects()
		{
			// Gives the place the same number as its index above. The suspend, resume and shutdown
			// rows expect this 4, so the two have to change together.
			computePlace.setInstrumentationId(compute_place_id_t(4));
			fibImplementation.device_type_id = kordo_host_device;
			fibImplementation.task_type_label = "fib";
			fibImplementation.declaration_source = "fib.c:3";
			fib.implementation_count = 1;
			fib.implementations = &fibImplementation;
			// Copied after the label and source are set, so that the missing label is the one
			// difference between the two. The row without a label therefore tests just that case:
			// its line goes from the identifier straight to fib.c:10.
			unlabelledImplementation = fibImplementation;
			unlabelledImplementation.task_type_label = nullptr;
			unlabelled = fib;
			// The copy of fib still points at the labelled implementation. Without this
			// redirection the row without a label would log the word fib.
			unlabelled.implementations = &unlabelledImplementation;
			callSite.invocation_source = "fib.c:10";
			// The identifiers 9, 10 and 11 are fixed here because the created-task rows spell them
			// out. The child's line ends in parent:9, which is this task's identifier and not the
			// identifier of the task in the calling context, 3.
			parent.reset(new Task(data, 8, &fib, &callSite, nullptr, task_id_t(9), 0, TaskDataAccessesInfo(0), nullptr, nullptr));
			child.reset(new Task(data, 8, &fib, &callSite, parent.get(), task_id_t(10), 0, TaskDataAccessesInfo(0), nullptr, nullptr));
			// Has no parent, so its line must leave out the whole parent field instead of showing
			// an empty or invalid identifier.
			orphan.reset(new Task(data, 8, &fib, &callSite, nullptr, task_id_t(11), 0, TaskDataAccessesInfo(0), nullptr, nullptr));
			// The reduction covers other, not region. Rows whose hook receives just the reduction
			// therefore expect the 32-byte region, while rows that also pass o().region expect the
			// 64-byte one, which shows whether a hook prints its argument or the reduction's own
			// region.
			reduction.reset(new ReductionInfo(other, RED_TYPE_LONG_LONG + RED_OP_ADDITION, noReduction, noReduction));
		}
	};

	// Built at first use, once the host is known; never destroyed, so that
	// no task or reduction outlives the host at exit.
	Objects &objects()
	{
		// A function-local static is initialized by the first call, so a filtered run that starts
		// at any row still gets complete objects, and later calls return the same addresses. Both
		// halves of a row rely on that: one passes a pointer to the hook, the other prints it.
		static Objects *instance = new Objects();
		return *instance;
	}

	// Writes a region as its start address, a colon and its size in decimal, so other ends in
	// ":32". It takes the address through pointerText, as the rows do for plain pointers.
	std::string regionText(DataAccessRegion const &region)
	{
		return pointerText(region.getStartAddress()) + ":" + std::to_string(region.getSize());
	}

	// One row of the table. The label becomes part of the test's name, so it must be unique and
	// made of letters and digits. The area points at the global flag itself, which lets the tests
	// switch it and recognize it by address. The call has to run before its line is used, since
	// the identifier exists only afterwards.
	struct HookCase {
		char const *label;
		bool *area;
		//! Calls the hook; returns the identifier it handed out, if any.
		std::function<std::string()> call;
		//! The line, with {id} for that identifier; built when the case runs.
		std::function<std::string()> line;
	};

	// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
	// HookCase. Without it, a failing row would be described by the raw bytes of the struct.
	void PrintTo(HookCase const &c, std::ostream *os)
	{
		*os << c.label;
	}

	// Task 3 on worker thread 5 on compute place 2.
	InstrumentationContext const &context()
	{
		// Static, so that a single slot is taken from the slot manager and shared by all rows;
		// built on each call, the context would take another slot every time. Its task 3 is also
		// where the lines get their triggererTask:3, even when the hook is given another task,
		// such as the target 9.
		static InstrumentationContext const instance(
			task_id_t(3), compute_place_id_t(2, _concurrentUnorderedListSlotManager.getSlot()), thread_id_t(5));
		return instance;
	}

	// Must agree with the thread and compute place numbers in context(). It is the expected prefix
	// of the rows that pass that context, while hooks without a context argument are expected to
	// report the calling thread or, for createdThread, the new thread.
	std::string const worker = "Thread:5 ComputePlace:2";
	// The test's own thread, registered as the external thread "external".
	std::string const external = "ExternalThread:external";

	// The result for hooks that hand out no identifier. The lines of those rows contain no {id},
	// so the empty string is never put into them.
	std::string none()
	{
		return "";
	}

	// Turns any of the identifier types into the decimal text that a line shows. It works for
	// types that name their underlying integer inner_type_t and convert to it.
	template <typename Id>
	std::string number(Id id)
	{
		// The explicit cast picks one arithmetic type, since std::to_string is overloaded for
		// several and the identifier itself is none of them.
		return std::to_string((typename Id::inner_type_t) id);
	}

	// Puts the identifier from the call into the expected line. With id "12", "AddTask {id} fib
	// fib.c:10" becomes "AddTask 12 fib fib.c:10". It replaces the first placeholder only, so a
	// line can hold no more than one.
	std::string replaceId(std::string line, std::string const &id)
	{
		// The search may well find nothing: the CreatedCPU row returns an identifier, yet its line
		// shows the given number 6 and has no placeholder. The check below is needed because
		// replace throws when its position is past the end of the string.
		size_t const at = line.find("{id}");
		if (at != std::string::npos)
			line.replace(at, 4, id);
		return line;
	}

	// A short name that keeps the rows readable; the expected text has to come from the same
	// pointer formatting as the rest, including the null pointer of the RegisterLocal row.
	std::string p(void const *pointer)
	{
		return pointerText(pointer);
	}

	// Calling this may build the objects, so the rows use it inside their lambdas and not in the
	// table itself.
	Objects &o()
	{
		return objects();
	}

	// Builds the table without running a hook or touching the runtime objects. GoogleTest
	// evaluates it when it registers the parameterized tests, which is before the environments are
	// set up, so anything that needs the host or the back-end has to stay inside the lambdas.
	std::vector<HookCase> cases()
	{
		// The lambdas that use this capture it by value, because they run long after this function
		// has returned; a capture by reference would dangle. The expected lines write it as a
		// plain 7.
		data_access_id_t const access(7);
		// A new row needs a label, the flag its hook obeys, the call and the exact line. Spacing
		// is part of that text: a taskwait without a source leaves two spaces before "task:3", and
		// the suspension lines end in a space. Identifiers that a hook hands out are written as
		// {id} because their counters run on from row to row and depend on which tests ran before.
		return {
			// Task creation and submission.
			{"AddTaskWithLabelAndSource", &_verboseAddTask,
				[] { return number(enterCreateTask(&o().fib, &o().callSite, 0, true, context())); },
				[] { return worker + " --> AddTask {id} fib fib.c:10"; }},
			{"AddTaskWithoutLabel", &_verboseAddTask,
				[] { return number(enterCreateTask(&o().unlabelled, &o().callSite, 0, true, context())); },
				[] { return worker + " --> AddTask {id} fib.c:10"; }},
			{"AddTaskWithoutInformation", &_verboseAddTask,
				[] { return number(enterCreateTask(nullptr, nullptr, 0, false, context())); },
				[] { return worker + " --> AddTask {id}"; }},
			{"CreatedArgsBlock", &_verboseAddTask,
				[] { createdArgsBlock(task_id_t(3), o().data, 13, 16, context()); return none(); },
				[] { return worker + " --- AddTask: created 3 argsblock:" + p(o().data)
					+ " 13 bytes (before alignment fixup),  16 bytes (after alignment fixup)"; }},
			{"CreatedTaskWithParent", &_verboseAddTask,
				[] { createdTask(o().child.get(), task_id_t(10), context()); return none(); },
				[] { return worker + " --- AddTask: created 10 object:" + p(o().child.get()) + " parent:9"; }},
			{"CreatedTopLevelTask", &_verboseAddTask,
				[] { createdTask(o().orphan.get(), task_id_t(11), context()); return none(); },
				[] { return worker + " --- AddTask: created 11 object:" + p(o().orphan.get()); }},
			{"ExitSubmitTask", &_verboseAddTask,
				[] { exitSubmitTask(task_id_t(3), true, context()); return none(); },
				[] { return worker + " <-- AddTask 3"; }},

			// Blocking.
			{"EnterBlockCurrentTask", &_verboseBlocking,
				[] { enterBlockCurrentTask(task_id_t(3), true, context()); return none(); },
				[] { return worker + " --> kordo_block_current_task task:3"; }},
			{"ExitBlockCurrentTask", &_verboseBlocking,
				[] { exitBlockCurrentTask(task_id_t(3), true, context()); return none(); },
				[] { return worker + " <-- kordo_block_current_task task:3"; }},
			{"EnterUnblockTask", &_verboseBlocking,
				[] { enterUnblockTask(task_id_t(12), false, context()); return none(); },
				[] { return worker + " <-> kordo_unblock_task task:12"; }},

			// Compute places, with the calling thread's context.
			{"CreatedCPU", &_verboseComputePlaceManagement,
				[] { return number(createdCPU(6, 1)); },
				[] { return external + " Created Compute Place 6 in NUMA node 1"; }},
			{"SuspendingComputePlace", &_verboseComputePlaceManagement,
				[] { suspendingComputePlace(o().computePlace); return none(); },
				[] { return external + " Suspending Compute Place 4"; }},
			{"ResumedComputePlace", &_verboseComputePlaceManagement,
				[] { resumedComputePlace(o().computePlace); return none(); },
				[] { return external + " Resuming Compute Place 4"; }},
			{"ShuttingDownComputePlace", &_verboseComputePlaceManagement,
				[] { shuttingDownComputePlace(o().computePlace); return none(); },
				[] { return external + " Shutting Down Compute Place 4"; }},

			// Task bodies.
			{"StartTask", &_verboseTaskExecution,
				[] { startTask(task_id_t(17), context()); return none(); },
				[] { return worker + " --> Task 17"; }},
			{"EndTask", &_verboseTaskExecution,
				[] { endTask(task_id_t(17), context()); return none(); },
				[] { return worker + " <-- Task 17"; }},
			{"DestroyTask", &_verboseTaskExecution,
				[] { destroyTask(task_id_t(17), context()); return none(); },
				[] { return worker + " <-> DestroyTask 17"; }},

			// Task status.
			{"TaskIsPending", &_verboseTaskStatus,
				[] { taskIsPending(task_id_t(3), context()); return none(); },
				[] { return worker + " <-> TaskStatusChange 3 to:pending"; }},
			{"TaskIsReady", &_verboseTaskStatus,
				[] { taskIsReady(task_id_t(3), context()); return none(); },
				[] { return worker + " <-> TaskStatusChange 3 to:ready"; }},
			{"TaskIsExecuting", &_verboseTaskStatus,
				[] { taskIsExecuting(task_id_t(3), false, context()); return none(); },
				[] { return worker + " <-> TaskStatusChange 3 to:executing"; }},
			{"TaskIsExecutingAgain", &_verboseTaskStatus,
				[] { taskIsExecuting(task_id_t(3), true, context()); return none(); },
				[] { return worker + " <-> TaskStatusChange 3 to:executing"; }},
			{"TaskIsBlockedInTaskwait", &_verboseTaskStatus,
				[] { taskIsBlocked(task_id_t(3), in_taskwait_blocking_reason, context()); return none(); },
				[] { return worker + " <-> TaskStatusChange 3 to:blocked reason:taskwait"; }},
			{"TaskIsBlockedOnMutex", &_verboseTaskStatus,
				[] { taskIsBlocked(task_id_t(3), in_mutex_blocking_reason, context()); return none(); },
				[] { return worker + " <-> TaskStatusChange 3 to:blocked reason:mutex"; }},
			{"TaskIsBlockedOnRequest", &_verboseTaskStatus,
				[] { taskIsBlocked(task_id_t(3), user_requested_blocking_reason, context()); return none(); },
				[] { return worker + " <-> TaskStatusChange 3 to:blocked reason:unknown"; }},
			{"TaskIsZombie", &_verboseTaskStatus,
				[] { taskIsZombie(task_id_t(3), context()); return none(); },
				[] { return worker + " <-> TaskStatusChange 3 to:zombie"; }},
			{"TaskIsBeingDeleted", &_verboseTaskStatus,
				[] { taskIsBeingDeleted(task_id_t(3), context()); return none(); },
				[] { return worker + " <-> TaskStatusChange 3 to:destroyed"; }},
			{"TaskHasNewPriority", &_verboseTaskStatus,
				[] { taskHasNewPriority(task_id_t(3), -3, context()); return none(); },
				[] { return worker + " <-> TaskPriorityChanged: 3 priority:-3"; }},

			// Taskwaits.
			{"EnterTaskWait", &_verboseTaskWait,
				[] { enterTaskWait(task_id_t(3), "main.c:12", task_id_t(), true, context()); return none(); },
				[] { return worker + " --> TaskWait main.c:12 task:3"; }},
			{"EnterTaskWaitWithoutSource", &_verboseTaskWait,
				[] { enterTaskWait(task_id_t(3), nullptr, task_id_t(), true, context()); return none(); },
				[] { return worker + " --> TaskWait  task:3"; }},
			{"ExitTaskWait", &_verboseTaskWait,
				[] { exitTaskWait(task_id_t(3), true, context()); return none(); },
				[] { return worker + " <-- TaskWait task:3"; }},

			// Threads, with the calling thread's context but for StartThread.
			{"EnterThreadCreation", &_verboseThreadManagement,
				[] { thread_id_t id; enterThreadCreation(id, compute_place_id_t(2)); return number(id); },
				[] { return external + " --> CreateThread {id}"; }},
			{"ExitThreadCreation", &_verboseThreadManagement,
				[] { exitThreadCreation(thread_id_t(7)); return none(); },
				[] { return external + " <-- CreateThread 7"; }},
			{"CreatedThread", &_verboseThreadManagement,
				[] { createdThread(thread_id_t(7), compute_place_id_t(2)); return none(); },
				[] { return "Thread:7 ComputePlace:2 <-> StartThread 7"; }},
			{"WorkerWillSuspend", &_verboseThreadManagement,
				[] { threadWillSuspend(thread_id_t(7), compute_place_id_t(2), true); return none(); },
				[] { return external + " --> SuspendThread "; }},
			{"WorkerHasResumed", &_verboseThreadManagement,
				[] { threadHasResumed(thread_id_t(7), compute_place_id_t(2), false); return none(); },
				[] { return external + " <-- SuspendThread "; }},
			{"WorkerWillShutdown", &_verboseThreadManagement,
				[] { threadWillShutdown(); return none(); },
				[] { return external + " <-> ShutdownThread "; }},
			{"CreatedExternalThread", &_verboseThreadManagement,
				[] { external_thread_id_t id(4); createdExternalThread(id, "worker-", 7, "-x"); return none(); },
				[] { return external + " <-> CreateExternalThread worker-7-x 4"; }},
			{"ExternalWillSuspend", &_verboseThreadManagement,
				[] { threadWillSuspend(external_thread_id_t(4)); return none(); },
				[] { return external + " --> SuspendThread "; }},
			{"ExternalHasResumed", &_verboseThreadManagement,
				[] { threadHasResumed(external_thread_id_t(4)); return none(); },
				[] { return external + " <-- SuspendThread "; }},
			{"ExternalWillShutdown", &_verboseThreadManagement,
				[] { threadWillShutdown(external_thread_id_t(4)); return none(); },
				[] { return external + " <-> ShutdownThread "; }},

			// User mutexes.
			{"AcquiredUserMutex", &_verboseUserMutex,
				[] { acquiredUserMutex(o().userMutex, context()); return none(); },
				[] { return worker + " --> UserMutex " + p(o().userMutex); }},
			{"BlockedOnUserMutex", &_verboseUserMutex,
				[] { blockedOnUserMutex(o().userMutex, context()); return none(); },
				[] { return worker + " --- BlockedOnUserMutex " + p(o().userMutex); }},
			{"ReleasedUserMutex", &_verboseUserMutex,
				[] { releasedUserMutex(o().userMutex, context()); return none(); },
				[] { return worker + " <-- UserMutex " + p(o().userMutex); }},

			// Declared accesses: the short type words.
			{"RegisterWeakInout", &_verboseDependenciesByAccess,
				[] { registerTaskAccess(task_id_t(3), READWRITE_ACCESS_TYPE, true, o().data, 4096, context()); return none(); },
				[] { return worker + " <-> RegisterTaskAccess Task:3 weak inout start:" + p(o().data) + " bytes:4096"; }},
			{"RegisterConcurrent", &_verboseDependenciesByAccess,
				[] { registerTaskAccess(task_id_t(3), CONCURRENT_ACCESS_TYPE, false, o().data, 8, context()); return none(); },
				[] { return worker + " <-> RegisterTaskAccess Task:3 unknown_access_type start:" + p(o().data) + " bytes:8"; }},
			{"RegisterLocal", &_verboseDependenciesByAccess,
				[] { registerTaskAccess(task_id_t(3), NO_ACCESS_TYPE, false, nullptr, 0, context()); return none(); },
				[] { return worker + " <-> RegisterTaskAccess Task:3 unknown_access_type start:" + p(nullptr) + " bytes:0"; }},

			// Access records: the long type words, the kind words, the
			// specified misspellings.
			{"CreatedWeakReadAccess", &_verboseDependenciesByAccessLinks,
				[] {
					// The null first argument leaves out the superaccess field and the true after
					// the type gives the word weak. Of the three flags after the region only the
					// first is set, which yields read_safistied alone.
					return number(createdDataAccess(nullptr, READ_ACCESS_TYPE, true, o().region, true, false, false,
						Instrument::regular_access_type, task_id_t(3), context()));
				},
				[] { return worker + " <-> CreateDataAccess {id} weak input " + regionText(o().region)
					+ " read_safistied originator:3"; }},
			{"CreatedConcurrentAccess", &_verboseDependenciesByAccessLinks,
				[] {
					// With all three satisfaction flags false, the line says unsatisfied instead
					// of leaving the field out. The access is not weak, and without a super access
					// that leaves no extra space before the type word.
					return number(createdDataAccess(nullptr, CONCURRENT_ACCESS_TYPE, false, o().region, false, false, false,
						Instrument::regular_access_type, task_id_t(3), context()));
				},
				[] { return worker + " <-> CreateDataAccess {id} concurrent " + regionText(o().region)
					+ " unsatisfied originator:3"; }},
			{"CreatedTaskwaitFragmentWithSuperAccess", &_verboseDependenciesByAccessLinks,
				[] {
					// The hook takes the super access by address, so it needs a named variable.
					// The line shows its value, 2, and not the address.
					data_access_id_t super(2);
					// The flags false, true, true must give write_safistied and safistied without
					// the read word. As the access is not weak, two spaces stand between
					// superaccess:2 and inout, where the weak sink in the next row has the word
					// weak.
					return number(createdDataAccess(&super, READWRITE_ACCESS_TYPE, false, o().region, false, true, true,
						Instrument::taskwait_type, task_id_t(3), context()));
				},
				[] { return worker + " <-> CreatedTaskwaitFragment {id} superaccess:2  inout " + regionText(o().region)
					+ " write_safistied safistied originator:3"; }},
			{"CreatedWeakTopLevelSinkWithSuperAccess", &_verboseDependenciesByAccessLinks,
				[] {
					data_access_id_t super(2);
					// Combines the weak word with a super access, so the optional fields are also
					// checked together: superaccess:2, then weak, then the type word.
					return number(createdDataAccess(&super, REDUCTION_ACCESS_TYPE, true, o().region, false, false, false,
						Instrument::top_level_sink_type, task_id_t(3), context()));
				},
				[] { return worker + " <-> CreatedTopLevelSink {id} superaccess:2 weak reduction " + regionText(o().region)
					+ " unsatisfied originator:3"; }},
			{"CreatedEntryFragmentOfOtherTypes", &_verboseDependenciesByAccessLinks,
				[] {
					// An entry fragment created here starts its line with the same words as
					// createdDataSubaccessFragment in a later row, but goes on with the type,
					// region and originator. The two forms come from different hooks and need
					// separate rows.
					return number(createdDataAccess(nullptr, COMMUTATIVE_ACCESS_TYPE, false, o().region, false, false, false,
						Instrument::entry_fragment_type, task_id_t(3), context()));
				},
				[] { return worker + " <-> CreatedDataSubaccessFragment {id} commutative " + regionText(o().region)
					+ " unsatisfied originator:3"; }},
			{"CreatedLocalAccess", &_verboseDependenciesByAccessLinks,
				[] {
					// No access type reads as local in this line, whereas registerTaskAccess is
					// expected to write unknown_access_type for the same constant. The two hooks
					// use different type words, so a shared expectation would fail for one of
					// them.
					return number(createdDataAccess(nullptr, NO_ACCESS_TYPE, false, o().region, false, false, false,
						Instrument::regular_access_type, task_id_t(3), context()));
				},
				[] { return worker + " <-> CreateDataAccess {id} local " + regionText(o().region) + " unsatisfied originator:3"; }},
			{"UpgradedAccess", &_verboseDependenciesByAccessLinks,
				[=] {
					// The captured identifier is const, so the hook is given a modifiable copy.
					// The other rows that declare a local id from it do the same.
					data_access_id_t id(access);
					// The arguments are the old type and weakness, then the new ones, then whether
					// the access becomes unsatisfied. READ with true and READWRITE with false give
					// weak->noweak and input->inout, and the final true adds
					// satisfied->unsatisfied.
					upgradedDataAccess(id, READ_ACCESS_TYPE, true, READWRITE_ACCESS_TYPE, false, true, context());
					return none();
				},
				[] { return worker + " <-> UpgradeDataAccess 7 weak->noweak input->inout satisfied->unsatisfied triggererTask:3"; }},
			{"UpgradedConcurrentAccess", &_verboseDependenciesByAccessLinks,
				[=] {
					data_access_id_t id(access);
					// Here the type stays the same and only the weakness changes, from false to
					// true. Both type words are still written, and the final false drops the
					// satisfaction field entirely. A concurrent access has no word of its own in
					// this line, unlike in the creation line.
					upgradedDataAccess(id, CONCURRENT_ACCESS_TYPE, false, CONCURRENT_ACCESS_TYPE, true, false, context());
					return none();
				},
				[] { return worker + " <-> UpgradeDataAccess 7 noweak->weak unknown_access_type->unknown_access_type triggererTask:3"; }},
			{"BecomesSatisfied", &_verboseDependenciesByAccessLinks,
				[=] { dataAccessBecomesSatisfied(access, true, task_id_t(9), context()); return none(); },
				[] { return worker + " <-> DataAccessBecomesSatisfied 7 triggererTask:3 targetTask:9 +safistied"; }},
			{"RemainsUnsatisfied", &_verboseDependenciesByAccessLinks,
				[=] { dataAccessBecomesSatisfied(access, false, task_id_t(9), context()); return none(); },
				[] { return worker + " <-> DataAccessBecomesSatisfied 7 triggererTask:3 targetTask:9 remains_unsatisfied"; }},
			{"ModifiedRegion", &_verboseDependenciesByAccessLinks,
				[=] { modifiedDataAccessRegion(access, o().other, context()); return none(); },
				[] { return worker + " <-> ModifiedDataAccessRegion 7 newRegion:" + regionText(o().other) + " triggererTask:3"; }},
			{"Fragmented", &_verboseDependenciesByAccessLinks,
				[=] { return number(fragmentedDataAccess(access, o().other, context())); },
				[] { return worker + " <-> FragmentedDataAccess 7 newFragment:{id} newRegion:" + regionText(o().other)
					+ " triggererTask:3"; }},
			{"SubaccessFragment", &_verboseDependenciesByAccessLinks,
				[=] { return number(createdDataSubaccessFragment(access, context())); },
				[] { return worker + " <-> CreatedDataSubaccessFragment 7 newSubaccessFragment:{id} triggererTask:3"; }},
			{"Completed", &_verboseDependenciesByAccessLinks,
				[=] { completedDataAccess(access, context()); return none(); },
				[] { return worker + " <-> CompletedDataAccess 7 triggererTask:3"; }},
			{"BecomesRemovable", &_verboseDependenciesByAccessLinks,
				[=] { dataAccessBecomesRemovable(access, context()); return none(); },
				[] { return worker + " <-> DataAccessBecomesRemovable 7 triggererTask:3"; }},
			{"Removed", &_verboseDependenciesByAccessLinks,
				[=] { removedDataAccess(access, context()); return none(); },
				[] { return worker + " <-> RemoveDataAccess 7 triggererTask:3"; }},
			{"LinkedToTopLevelSink", &_verboseDependenciesByAccessLinks,
				[=] {
					data_access_id_t id(access);
					// The sink type selects the words after the arrow, and the region stands in
					// brackets. The line has a single word for the link, direct, although two
					// flags are passed.
					linkedDataAccesses(id, task_id_t(9), Instrument::top_level_sink_type, o().region, true, true, context());
					return none();
				},
				[] { return worker + " <-> LinkDataAccesses 7 ->  Top level sink from Task:9 [" + regionText(o().region)
					+ "] direct triggererTask:3"; }},
			{"LinkedToAccessIndirectly", &_verboseDependenciesByAccessLinks,
				[=] {
					data_access_id_t id(access);
					// Both flags are false here, the reverse of the row above, and the one visible
					// change they make is indirect instead of direct. The region is printed either
					// way; the unlink rows pass none and so expect no brackets.
					linkedDataAccesses(id, task_id_t(9), Instrument::regular_access_type, o().region, false, false, context());
					return none();
				},
				[] { return worker + " <-> LinkDataAccesses 7 ->  Access from Task:9 [" + regionText(o().region)
					+ "] indirect triggererTask:3"; }},
			{"UnlinkedFromEntryFragment", &_verboseDependenciesByAccessLinks,
				[=] { unlinkedDataAccesses(access, task_id_t(9), Instrument::entry_fragment_type, false, context()); return none(); },
				[] { return worker + " <-> UnlinkDataAccesses 7 ->  Entry fragment from Task:9 indirect triggererTask:3"; }},
			{"UnlinkedFromTaskwait", &_verboseDependenciesByAccessLinks,
				[=] { unlinkedDataAccesses(access, task_id_t(9), Instrument::taskwait_type, true, context()); return none(); },
				[] { return worker + " <-> UnlinkDataAccesses 7 ->  Taskwait from Task:9 direct triggererTask:3"; }},
			{"Reparented", &_verboseDependenciesByAccessLinks,
				[=] {
					// Three different numbers, so that a mix-up shows. The hook takes the old
					// super access, the new one and then the access, but the line starts with the
					// access: 7 2->4.
					data_access_id_t oldSuper(2), newSuper(4), id(access);
					reparentedDataAccess(oldSuper, newSuper, id, context());
					return none();
				},
				[] { return worker + " <-> ReplaceSuperAccess 7 2->4 triggererTask:3"; }},
			{"NewProperty", &_verboseDependenciesByAccessLinks,
				[=] { newDataAccessProperty(access, "RSat", "Read Satisfied", context()); return none(); },
				[] { return worker + " <-> DataAccessNewProperty 7 Read Satisfied (RSat) triggererTask:3"; }},
			{"NewHostLocation", &_verboseDependenciesByAccessLinks,
				[=] { newDataAccessLocation(access, &o().hostPlace, context()); return none(); },
				[] { return worker + " <-> DataAccessNewLocation 7 MemoryPlaceId:0 type:host triggererTask:3"; }},
			{"NewFPGALocation", &_verboseDependenciesByAccessLinks,
				[=] { newDataAccessLocation(access, &o().fpgaPlace, context()); return none(); },
				[] { return worker + " <-> DataAccessNewLocation 7 MemoryPlaceId:2 type:unknown triggererTask:3"; }},
			// Read satisfaction without a location passes none.
			{"NoLocation", &_verboseDependenciesByAccessLinks,
				[=] { newDataAccessLocation(access, nullptr, context()); return none(); },
				[] { return worker + " <-> DataAccessNewLocation 7 MemoryPlaceId:-1 type:unknown triggererTask:3"; }},

			// Automata messages: hexFlags.
			{"AutomataMessage", &_verboseDependenciesAutomataMessages,
				[=] {
					data_access_id_t from(access), to(8);
					// 31 is 0x1f and must be padded with zeros to eight digits, giving 0x0000001f;
					// a zero is written in full as 0x00000000 and not shortened.
					automataMessage(from, to, 31, 0, context());
					return none();
				},
				[] { return worker + " <-> AutomataMessage From:7 To:8 Flags:0x0000001f Was:0x00000000"; }},
			{"AutomataMessageAllBits", &_verboseDependenciesAutomataMessages,
				[=] {
					data_access_id_t from(access), to(8);
					// Both values already fill eight digits, so no padding is added. Their top bit
					// is set, so a sign extension to a wider type would show up as extra leading
					// digits.
					automataMessage(from, to, 0xfedcba98, 0xffffffff, context());
					return none();
				},
				[] { return worker + " <-> AutomataMessage From:7 To:8 Flags:0xfedcba98 Was:0xffffffff"; }},

			// Reductions (the reduction's region is o().other).
			{"EnterAllocateReductionInfo", &_verboseReductions,
				[=] { enterAllocateReductionInfo(access, o().region, context()); return none(); },
				[] { return worker + " --> EnterAllocateReductionInfo  region: " + regionText(o().region)
					+ " dataAccess:7 triggererTask:3"; }},
			{"ExitAllocateReductionInfo", &_verboseReductions,
				[=] { exitAllocateReductionInfo(access, *o().reduction, context()); return none(); },
				[] { return worker + " <-- ExitAllocateReductionInfo " + p(o().reduction.get()) + " region: "
					+ regionText(o().other) + " dataAccess:7 triggererTask:3"; }},
			{"ReceivedCompatibleReductionInfo", &_verboseReductions,
				[=] { receivedCompatibleReductionInfo(access, *o().reduction, context()); return none(); },
				[] { return worker + " <-> ReceivedCompatibleReductionInfo " + p(o().reduction.get()) + " region: "
					+ regionText(o().other) + " dataAccess:7 triggererTask:3"; }},
			{"DeallocatedReductionInfo", &_verboseReductions,
				[=] { deallocatedReductionInfo(access, o().reduction.get(), o().region, context()); return none(); },
				[] { return worker + " <-> DeallocatedReductionInfo " + p(o().reduction.get()) + " region:"
					+ regionText(o().region) + " dataAccess:7 triggererTask:3"; }},
			{"EnterRetrievePrivateReductionStorage", &_verboseReductions,
				[] { enterRetrievePrivateReductionStorage(o().region, context()); return none(); },
				[] { return worker + " --> EnterRetrievePrivateReductionStorage  region:" + regionText(o().region)
					+ " triggererTask:3"; }},
			{"ExitRetrievePrivateReductionStorage", &_verboseReductions,
				[] { exitRetrievePrivateReductionStorage(*o().reduction, o().privateStorage, o().region, context()); return none(); },
				[] { return worker + " <-- ExitRetrievePrivateReductionStorage " + regionText(o().privateStorage)
					+ " reductionInfo:" + p(o().reduction.get()) + " region:" + regionText(o().region) + " triggererTask:3"; }},
			{"EnterAllocatePrivateReductionStorage", &_verboseReductions,
				[] { enterAllocatePrivateReductionStorage(*o().reduction, context()); return none(); },
				[] { return worker + " --> EnterAllocatePrivateReductionStorage  reductionInfo:" + p(o().reduction.get())
					+ " region:" + regionText(o().other) + " triggererTask:3"; }},
			{"ExitAllocatePrivateReductionStorage", &_verboseReductions,
				[] { exitAllocatePrivateReductionStorage(*o().reduction, o().privateStorage, context()); return none(); },
				[] { return worker + " <-- ExitAllocatePrivateReductionStorage " + regionText(o().privateStorage)
					+ " reductionInfo:" + p(o().reduction.get()) + " region:" + regionText(o().other) + " triggererTask:3"; }},
			{"EnterInitializePrivateReductionStorage", &_verboseReductions,
				[] { enterInitializePrivateReductionStorage(*o().reduction, o().privateStorage, context()); return none(); },
				[] { return worker + " --> EnterInitializePrivateReductionStorage " + regionText(o().privateStorage)
					+ " reductionInfo:" + p(o().reduction.get()) + " region:" + regionText(o().other) + " triggererTask:3"; }},
			{"ExitInitializePrivateReductionStorage", &_verboseReductions,
				[] { exitInitializePrivateReductionStorage(*o().reduction, o().privateStorage, context()); return none(); },
				[] { return worker + " <-- ExitInitializePrivateReductionStorage " + regionText(o().privateStorage)
					+ " reductionInfo:" + p(o().reduction.get()) + " region:" + regionText(o().other) + " triggererTask:3"; }},
			{"EnterCombinePrivateReductionStorage", &_verboseReductions,
				[] { enterCombinePrivateReductionStorage(*o().reduction, o().privateStorage, o().region, context()); return none(); },
				[] { return worker + " --> EnterCombinePrivateReductionStorage " + regionText(o().privateStorage)
					+ " reductionInfo:" + p(o().reduction.get()) + " region:" + regionText(o().region) + " triggererTask:3"; }},
			{"ExitCombinePrivateReductionStorage", &_verboseReductions,
				[] { exitCombinePrivateReductionStorage(*o().reduction, o().privateStorage, o().region, context()); return none(); },
				[] { return worker + " <-- ExitCombinePrivateReductionStorage " + regionText(o().privateStorage)
					+ " reductionInfo:" + p(o().reduction.get()) + " region:" + regionText(o().region) + " triggererTask:3"; }},
		};
	}

	// Gives both tests below the same starting point for every row: areas off, the calling thread
	// registered and the log empty. The area flags and the log are global, so without this one
	// row's leftovers would count as the next row's output.
	class VerboseHookTextTest : public ::testing::TestWithParam<HookCase> {
	protected:
		void SetUp() override
		{
			// Comes first, so that the registration that follows happens with the areas already
			// off.
			onlyArea(nullptr);
			// Registers the test's thread as an external thread now, so that
			// no row sees that line.
			ThreadInstrumentationContext::getCurrent();
			// Discards what was queued before the row, for instance while the back-end started.
			// The tests count lines, so a single leftover would fail them.
			drain();
		}

		void TearDown() override
		{
			// Also runs after a failed assertion has left the test early. It matters most after
			// the second test, which leaves the other areas switched on.
			onlyArea(nullptr);
		}
	};
}

// Switches on the row's area, makes the call, collects the log and compares it with the expected
// text. Exactly one line may appear, so a hook that logs twice fails even if one of its lines is
// right.
TEST_P(VerboseHookTextTest, WritesItsLine)
{
	HookCase const &c = GetParam();
	onlyArea(c.area);
	// The first row to run may also build the shared objects inside this call, with its area
	// already on. Their constructors must therefore log nothing in that area, or the row would
	// count two lines.
	std::string const id = c.call();
	std::vector<std::string> const lines = drain();
	// Has to be an assertion that ends the test, because the next statement reads the first line
	// and would be out of range on an empty result.
	ASSERT_EQ(lines.size(), 1u);
	// The expected line is built only now, when the identifier is known. The comparison covers the
	// whole string, from the thread prefix to any trailing space, and includes no time stamp.
	EXPECT_EQ(lines[0], replaceId(c.line(), id));
}

// Off, the same call logs nothing, and an identifier it hands out is the
// next one all the same.
TEST_P(VerboseHookTextTest, WritesNothingWithItsAreaOff)
{
	HookCase const &c = GetParam();
	// Turns on every listed area except the row's own, comparing flags by address. For EndTask,
	// _verboseTaskExecution is off and the others are on, so silence shows that the hook obeys its
	// own area; with all areas off, a hook tied to the wrong flag would pass as well.
	for (Area const &area : _areas)
		*area._flag = (area._flag != c.area);
	// The returned identifier is ignored, but the call has still used one up where the hook hands
	// them out.
	c.call();
	EXPECT_TRUE(drain().empty());
}

// Runs both tests for each row and names them after its label, for example
// Hooks/VerboseHookTextTest.WritesItsLine/EndTask, so a single hook can be chosen with a filter.
// Without the naming function the rows would be numbered, and inserting one would rename those
// after it.
INSTANTIATE_TEST_SUITE_P(Hooks, VerboseHookTextTest, ::testing::ValuesIn(cases()),
	[](::testing::TestParamInfo<HookCase> const &info) { return std::string(info.param.label); });
