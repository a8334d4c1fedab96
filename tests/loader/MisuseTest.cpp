// Misuses of the C interface, one fresh process each (MisuseProbe.c): every
// one ends the process with the runtime's one-line fatal error, never with a
// crash or a hang, in the optimised and the debug variant alike.  The probes
// run linked like a user's program over the build tree's loader and its
// variants, and linked with the test core, which is how the sanitizer stages
// run them.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "loader/ProgramRun.hpp"

using namespace entry_test;

namespace {

enum Programs : unsigned {
	MainWrapper = 1, //!< main runs as a task
	LibraryMode = 2, //!< the initial thread starts and stops the runtime
	Both = MainWrapper | LibraryMode
};

struct MisuseCase {
	const char *misuse;
	unsigned programs;
	//! The fatal error's text after "Error: "; null for the control.
	const char *message;
};

const char *const outOfMemory = "kordo_je_mallocx failed to allocate memory";
const char *const nullHandler = "A dependency was declared with a null handler: "
	"the registration functions take the handler that register_depinfo receives";

const MisuseCase misuseCases[] = {
	{"none", Both, nullptr},
	// Task creation.
	{"create-null-info", Both, "kordo_create_task called with a null task_info"},
	{"create-null-args-pointer", Both, "kordo_create_task called with a null args_block_pointer"},
	{"create-null-task-pointer", Both, "kordo_create_task called with a null task_pointer"},
	{"create-null-implementations", Both, "kordo_create_task called with a task_info that has no implementations"},
	{"create-two-implementations", Both, "kordo_create_task called with a task_info of 2 implementations; exactly one is supported"},
	{"create-preallocated-null", Both, "kordo_create_task called with kordo_preallocated_args_block and a null arguments block"},
	{"create-taskfor", Both, "Taskfor no longer supported"},
	{"loop-null-info", Both, "kordo_create_loop called with a null task_info"},
	{"loop-without-taskloop-flag", Both, "kordo_create_loop called without kordo_taskloop_task in its flags"},
	// Arguments blocks whose size wraps around the size type, and one that
	// does not but cannot be had either.
	{"args-size-max", Both, outOfMemory},
	{"args-size-max-minus-8", Both, outOfMemory},
	{"args-size-max-minus-1k", Both, outOfMemory},
	{"args-size-half", Both, outOfMemory},
	{"loop-args-size-max", Both, outOfMemory},
	// Submission and task types.
	{"submit-null", Both, "kordo_submit_task called with a null task"},
	{"submit-twice", Both, "Task probe-waiting submitted twice"},
	{"register-null-info", Both, "kordo_register_task_info called with a null task_info"},
	{"register-null-implementations", Both, "kordo_register_task_info called with a task_info that has no implementations"},
	// Symbol indices, from the task type's registration code.
	{"symbol-in-range", Both, nullptr},
	{"symbol-past-end", Both, "Task probe-symbols declares an access to symbol 2, but its task type has 2 symbols"},
	{"symbol-far-past-end", Both, "Task probe-symbols declares an access to symbol 1048576, but its task type has 2 symbols"},
	{"symbol-without-symbols", Both, "Task probe-symbols declares an access to symbol 0, but its task type has 0 symbols"},
	// The handler passed on by the type's registration code.
	{"register-access-null-handler", Both, nullHandler},
	{"register-section-null-handler", Both, nullHandler},
	{"register-bad-section-null-handler", Both, nullHandler},
	// Handles and event counters.
	{"unblock-null", Both, "kordo_unblock_task called with a null blocking_context"},
	{"decrease-events-null", Both, "kordo_decrease_task_event_counter called with a null event_counter"},
	{"decrease-events-below-zero", MainWrapper, "The event counter of task main was decreased below zero"},
	{"decrease-events-below-zero", LibraryMode, "The event counter of task probe-spawned was decreased below zero"},
	{"decrease-events-none-added", MainWrapper, "The event counter of task main was decreased below zero"},
	{"decrease-events-none-added", LibraryMode, "The event counter of task probe-spawned was decreased below zero"},
	{"decrease-events-after-body", Both, "The event counter of task probe-event-child was decreased below zero"},
	{"user-lock-null", Both, "kordo_user_lock called with a null handlerPointer"},
	{"user-unlock-null", Both, "kordo_user_unlock called with a null handlerPointer"},
	{"user-unlock-never-locked", Both, "kordo_user_unlock called on a mutex that is not locked"},
	{"user-unlock-twice", Both, "kordo_user_unlock called on a mutex that is not locked"},
	{"spawn-null-function", Both, "kordo_spawn_function called with a null function"},
	{"stream-spawn-null-function", Both, "kordo_stream_spawn_function called with a null function"},
	// Entry points that must run in a task, called from a thread of the
	// program's own.
	{"outside-submit", Both, "kordo_submit_task must be called from a task"},
	{"outside-taskwait", Both, "kordo_taskwait must be called from a task"},
	{"outside-block", Both, "kordo_block_current_task must be called from a task"},
	{"outside-blocking-context", Both, "kordo_get_current_blocking_context must be called from a task"},
	{"outside-wait-for", Both, "kordo_wait_for must be called from a task"},
	{"outside-increase-events", Both, "kordo_increase_current_task_event_counter must be called from a task"},
	{"outside-in-final", Both, "kordo_in_final must be called from a task"},
	{"outside-in-serial-context", Both, "kordo_in_serial_context must be called from a task"},
	{"outside-user-lock", Both, "kordo_user_lock must be called from a task"},
	{"outside-user-unlock", Both, "kordo_user_unlock must be called from a task"},
	// Start-up and shutdown.
	{"preinit-from-main", MainWrapper, "kordo_preinit called twice"},
	{"init-from-main", MainWrapper, "kordo_init called twice"},
	{"shutdown-from-main", MainWrapper, "kordo_shutdown called from a task; under the main wrapper the runtime shuts down when main returns"},
	{"init-twice", LibraryMode, "kordo_library_mode_init called twice: the runtime starts once per process"},
	{"init-after-shutdown", LibraryMode, "kordo_library_mode_init called twice: the runtime starts once per process"},
	{"preinit-after-init", LibraryMode, "kordo_preinit called twice"},
	{"init-after-init", LibraryMode, "kordo_init called twice"},
	{"init-without-preinit", LibraryMode, "kordo_init called before kordo_preinit"},
	{"shutdown-without-init", LibraryMode, "kordo_shutdown called before the runtime was started"},
	{"shutdown-twice", LibraryMode, "kordo_shutdown called twice"},
	{"shutdown-from-task", LibraryMode, "kordo_shutdown called from a task; under the main wrapper the runtime shuts down when main returns"},
	{"shutdown-from-own-thread", LibraryMode, "kordo_shutdown called by another thread than the one that started the runtime"},
	// Calls while the runtime is down.
	{"spawn-before-init", LibraryMode, "kordo_spawn_function called before the runtime was started"},
	{"create-before-init", LibraryMode, "kordo_create_task called before the runtime was started"},
	{"taskwait-before-init", LibraryMode, "kordo_taskwait called before the runtime was started"},
	{"spawn-after-shutdown", LibraryMode, "kordo_spawn_function called after kordo_shutdown"},
	{"create-after-shutdown", LibraryMode, "kordo_create_task called after kordo_shutdown"},
	{"taskwait-after-shutdown", LibraryMode, "kordo_taskwait called after kordo_shutdown"},
	{"unblock-after-shutdown", LibraryMode, "kordo_unblock_task called after kordo_shutdown"},
	{"decrease-events-after-shutdown", LibraryMode, "kordo_decrease_task_event_counter called after kordo_shutdown"},
	{"stream-spawn-after-shutdown", LibraryMode, "kordo_stream_spawn_function called after kordo_shutdown"},
	{"stream-synchronize-after-shutdown", LibraryMode, "kordo_stream_synchronize called after kordo_shutdown"},
	{"zolt-spawn-after-shutdown", LibraryMode, "zolt_task_spawn called after kordo_shutdown"},
};

//! One build of the probe: its program and the configuration override
//! that picks the variant (none for the test core).
struct Build {
	const char *name;
	Programs entry;
	const char *program;
	const char *override;
};

const Build builds[] = {
	{"Core", MainWrapper, MISUSE_CORE_MAIN, nullptr},
	{"Core", LibraryMode, MISUSE_CORE_TOOL, nullptr},
#ifdef MISUSE_VARIANT_MAIN
	{"Optimized", MainWrapper, MISUSE_VARIANT_MAIN, "version.debug=false"},
	{"Optimized", LibraryMode, MISUSE_VARIANT_TOOL, "version.debug=false"},
	{"Debug", MainWrapper, MISUSE_VARIANT_MAIN, "version.debug=true"},
	{"Debug", LibraryMode, MISUSE_VARIANT_TOOL, "version.debug=true"},
#endif
};

struct ProbeRun {
	MisuseCase misuse;
	Build build;
};

std::vector<ProbeRun> allRuns()
{
	std::vector<ProbeRun> runs;
	for (const Build &build : builds) {
		for (const MisuseCase &misuse : misuseCases) {
			if (misuse.programs & build.entry)
				runs.push_back(ProbeRun{misuse, build});
		}
	}
	return runs;
}

std::string runName(const ProbeRun &run)
{
	std::string name = std::string(run.build.name) + (run.build.entry == MainWrapper ? "Main_" : "Library_") + run.misuse.misuse;
	for (char &c : name) {
		if (c == '-')
			c = '_';
	}
	return name;
}

void PrintTo(const ProbeRun &run, std::ostream *os)
{
	*os << runName(run);
}

//! The sanitizers' settings of this test's own run, for the test core's
//! probes; a huge request must fail as the allocator's does, not stop the
//! sanitizer.
std::vector<std::string> environment(const Build &build)
{
	std::vector<std::string> env;
	if (build.override != nullptr)
		env.push_back(std::string("KORDO_CONFIG_OVERRIDE=") + build.override);
	for (const char *name : {"TSAN_OPTIONS", "UBSAN_OPTIONS", "KORDO_CONFIG"}) {
		const char *value = getenv(name);
		if (value != nullptr)
			env.push_back(std::string(name) + "=" + value);
	}
	const char *asan = getenv("ASAN_OPTIONS");
	env.push_back(std::string("ASAN_OPTIONS=") + ((asan != nullptr) ? std::string(asan) + ":" : "") + "allocator_may_return_null=1");
	return env;
}

class Misuse : public ::testing::TestWithParam<ProbeRun> {
};

TEST_P(Misuse, EndsWithItsFatalErrorAndNoCrashOrHang)
{
	const ProbeRun &probe = GetParam();
	Scratch scratch;
	// Far above a start-up and shutdown under a sanitizer; a hang stops here.
	const Outcome outcome = run(probe.build.program, {probe.misuse.misuse}, environment(probe.build), scratch, 60);
	ASSERT_FALSE(outcome.timedOut) << "hangs; stderr:\n" << outcome.err;
	if (probe.misuse.message == nullptr) {
		EXPECT_EQ(outcome.status, 0) << outcome.err;
		// The test core's stand-in for the loader asks for the runtime
		// report after main.
		EXPECT_EQ(outcome.out.rfind("survived\n", 0), 0u) << outcome.out;
		EXPECT_EQ(outcome.err, "");
		return;
	}
	// The fatal path aborts after its one line; anything else (another
	// signal, an assertion's text, a sanitizer's report) is a crash.
	EXPECT_EQ(outcome.status, 128 + SIGABRT) << outcome.err;
	EXPECT_EQ(outcome.err, std::string("Error: ") + probe.misuse.message + "\n");
	EXPECT_EQ(outcome.out.find("survived"), std::string::npos) << "the misuse came back";
}

INSTANTIATE_TEST_SUITE_P(Probe, Misuse, ::testing::ValuesIn(allRuns()),
	[](const ::testing::TestParamInfo<ProbeRun> &info) { return runName(info.param); });

} // namespace
