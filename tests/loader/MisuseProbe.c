/*
 * Misuses of the C interface, one per process: the program commits the
 * misuse named by its first argument.  The runtime must end the process
 * with its one-line fatal error; a misuse that comes back prints
 * "survived" and the program exits with status 0, so the driver
 * (MisuseTest.cpp) tells a check that is missing from a check that fires.
 * "none" commits nothing and is the driver's control.
 *
 * Built with the main-wrapper object (MISUSE_PROBE_MAIN: main runs as the
 * task "main", so the misuses run inside a task) and with the library-mode
 * object (the initial thread starts and stops the runtime itself).  Misuses
 * "outside a task" run on a thread the program created.
 */
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <kordo.h>

/* Maps a name on the command line to a small function that breaks one rule of the runtime's
   interface, and runs it. The task descriptions come first and are mostly registered by a
   constructor before main; helpers then build a task, an own thread or a spawned task around a
   misuse, and a table ties names to functions. With the main wrapper, main calls the function
   directly, as it is already a task. In library mode it starts the runtime, runs the function in a
   spawned task or from the initial thread, and shuts down, unless the entry handles start-up
   itself. Flags such as done and childBodyDone are set once and never reset, so a process can
   serve just one misuse. */
static void empty_body(void *args, void *environment, kordo_address_translation_entry_t *table)
{
	(void) args;
	(void) environment;
	(void) table;
}

static kordo_task_invocation_info_t invocation = { .invocation_source = "MisuseProbe.c" };

/* The body reads nothing from its arguments block, so a probe may submit such a task without
   filling the block. */
static kordo_task_implementation_info_t emptyImplementation = {
	.device_type_id = kordo_host_device,
	.run = empty_body,
	.task_type_label = "probe-empty",
	.declaration_source = "MisuseProbe.c:empty"
};

static kordo_task_info_t emptyInfo = { .implementation_count = 1, .implementations = &emptyImplementation };

/* Two implementations: the runtime supports exactly one. */
static kordo_task_implementation_info_t twoImplementations[2] = {
	{ .device_type_id = kordo_host_device, .run = empty_body, .task_type_label = "probe-two",
	  .declaration_source = "MisuseProbe.c:two" },
	{ .device_type_id = kordo_host_device, .run = empty_body, .task_type_label = "probe-two",
	  .declaration_source = "MisuseProbe.c:two" }
};

/* Left out of register_types, so the creation call in m_create_two_implementations is the first to
   be handed this description. */
static kordo_task_info_t twoInfo = { .implementation_count = 2, .implementations = twoImplementations };

/* The count of 1 is the supported one, so a check of the count alone passes; only the null array
   is wrong. Both m_create_null_implementations and m_register_null_implementations use it. */
static kordo_task_info_t noImplementationsInfo = { .implementation_count = 1, .implementations = NULL };

/* A body that never ends by itself: the task stays alive while the probe
 * misuses it. */
static atomic_int never;

static void waiting_body(void *args, void *environment, kordo_address_translation_entry_t *table)
{
	(void) args;
	(void) environment;
	(void) table;
	/* Nothing stores to never, so it keeps its initial 0 and the loop goes on until the process
	   ends. Waiting through the runtime in each round keeps the body from spinning. */
	while (!atomic_load(&never))
		kordo_wait_for(1000);
}

static kordo_task_implementation_info_t waitingImplementation = {
	.device_type_id = kordo_host_device,
	.run = waiting_body,
	.task_type_label = "probe-waiting",
	.declaration_source = "MisuseProbe.c:waiting"
};

static kordo_task_info_t waitingInfo = { .implementation_count = 1, .implementations = &waitingImplementation };

/* Task types with symbols: the arguments block holds the symbol index that
 * the task's one read access names. */
static long symbolData;

/* Reads the symbol index from the int at the start of the arguments block, where symbol_access
   stored it, and passes it on unchecked. The index therefore reaches the runtime exactly as the
   misuse chose it. */
static void register_symbol_access(void *args, void *bounds, void *handler)
{
	(void) bounds;
	kordo_register_read_depinfo(handler, &symbolData, sizeof(symbolData), *(int *) args);
}

static kordo_task_implementation_info_t symbolImplementation = {
	.device_type_id = kordo_host_device,
	.run = empty_body,
	.task_type_label = "probe-symbols",
	.declaration_source = "MisuseProbe.c:symbols"
};

/* Two symbols make 0 and 1 the valid indices: m_symbol_in_range uses 1, the last valid one, and
   m_symbol_past_end uses 2, the first invalid one. */
static kordo_task_info_t twoSymbolsInfo = {
	.num_symbols = 2, .register_depinfo = register_symbol_access,
	.implementation_count = 1, .implementations = &symbolImplementation
};

/* With no symbols at all, even index 0 is out of range, which m_symbol_without_symbols relies on. */
static kordo_task_info_t noSymbolsInfo = {
	.num_symbols = 0, .register_depinfo = register_symbol_access,
	.implementation_count = 1, .implementations = &symbolImplementation
};

/* A task type whose registration code passes a null handler on, to a
 * one-dimensional function, to a section, and to a section whose size is
 * negative (its error names the task through the handler). */
static void register_with_null_handler(void *args, void *bounds, void *handler)
{
	(void) bounds;
	(void) handler;
	/* Here the int in the arguments block selects the call to make and is not a symbol index: 0, 1
	   and 2 come from the three null-handler misuses, and 2 lands in the default branch. */
	switch (*(int *) args) {
	case 0:
		kordo_register_read_depinfo(NULL, &symbolData, sizeof(symbolData), 0);
		break;
	case 1:
		kordo_register_region_read_depinfo1(NULL, 0, "symbolData", &symbolData, sizeof(symbolData), 0, sizeof(symbolData));
		break;
	default:
		/* Two things are wrong at once, the null handler and the size of -8. Reporting the size
		   must not go through the handler to find the task's name. */
		kordo_register_region_read_depinfo1(NULL, 0, "symbolData", &symbolData, -8, 0, sizeof(symbolData));
		break;
	}
}

static kordo_task_info_t nullHandlerInfo = {
	.num_symbols = 1, .register_depinfo = register_with_null_handler,
	.implementation_count = 1, .implementations = &symbolImplementation
};

/* Runs before main, and so before start() in library mode. noImplementationsInfo must stay out of
   this list: registering it is a misuse of its own, and doing it here would affect every run,
   including the control. */
__attribute__((constructor)) static void register_types(void)
{
	kordo_register_task_info(&nullHandlerInfo);
	kordo_register_task_info(&emptyInfo);
	kordo_register_task_info(&waitingInfo);
	kordo_register_task_info(&twoSymbolsInfo);
	kordo_register_task_info(&noSymbolsInfo);
}

/* Runs function on a thread of the program's own and waits for it. */
static void *call_function(void *function)
{
	((void (*)(void)) function)();
	return NULL;
}

/* The function pointer travels through the thread's void pointer argument and call_function casts
   it back, which POSIX systems allow. The new thread belongs to the program, so no task is current
   on it, even when the caller is itself a task. */
static void on_own_thread(void (*function)(void))
{
	pthread_t thread;
	if (pthread_create(&thread, NULL, call_function, (void *) function) != 0) {
		printf("pthread_create failed\n");
		/* Status 2 marks a probe that could not be carried out, as distinct from the 0 of a misuse
		   that came back. */
		exit(2);
	}
	/* Without the join, main could print "survived" and exit before the thread had reached its
	   misuse. */
	pthread_join(thread, NULL);
}

#ifndef MISUSE_PROBE_MAIN
/* Runs function as a spawned task and waits for its completion. */
static pthread_mutex_t doneMutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t doneCondition = PTHREAD_COND_INITIALIZER;
/* Guarded by doneMutex and never set back to 0, so in_spawned_task can wait properly only once per
   process. */
static int done;

/* Adapts a misuse, which takes no argument, to the one-argument form a spawned function needs; the
   argument is the misuse itself. */
static void spawned_trampoline(void *function)
{
	((void (*)(void)) function)();
}

/* Setting done under the mutex keeps the signal from falling between the waiter's test of done and
   its wait, where it would be lost. */
static void spawned_completed(void *args)
{
	(void) args;
	pthread_mutex_lock(&doneMutex);
	done = 1;
	pthread_cond_signal(&doneCondition);
	pthread_mutex_unlock(&doneMutex);
}

/* Blocks the calling thread on a condition variable and not with a taskwait, because in library
   mode the caller is the initial thread and not a task. */
static void in_spawned_task(void (*function)(void))
{
	kordo_spawn_function(spawned_trampoline, (void *) function, spawned_completed, NULL, "probe-spawned");
	pthread_mutex_lock(&doneMutex);
	/* The loop covers both a spurious wake-up and a task that completed before the mutex was
	   taken; in the second case done is already 1 and there is no wait at all. */
	while (!done)
		pthread_cond_wait(&doneCondition, &doneMutex);
	pthread_mutex_unlock(&doneMutex);
}
#endif

/* Fixes the arguments that no probe varies, so each caller shows just what it gets wrong.
   argsBlock and task are outputs and are passed on as they are, null included. */
static void create(kordo_task_info_t *info, size_t size, void **argsBlock, void **task, size_t flags)
{
	kordo_create_task(info, &invocation, NULL, size, argsBlock, task, flags, 0);
}

/* Creates a task with an arguments block of size bytes and fills it, as
 * the compiler's code does. */
static void create_and_fill(size_t size)
{
	void *argsBlock = NULL;
	void *task = NULL;
	create(&emptyInfo, size, &argsBlock, &task, 0);
	/* Writes 64 bytes whatever size was asked for. The callers pass sizes near the top of size_t:
	   if 16 bytes were added to SIZE_MAX - 8, the sum would wrap to 7, and a block of that size
	   could not hold this write. */
	memset(argsBlock, 0x5a, 64);
	kordo_submit_task(task);
	kordo_taskwait("MisuseProbe.c:create_and_fill");
}

static void create_loop(size_t size)
{
	void *argsBlock = NULL;
	void *task = NULL;
	/* The taskloop flag has to be set, since leaving it out is a separate misuse
	   (m_loop_without_taskloop_flag) and would hide the size under test. */
	kordo_create_loop(&emptyInfo, &invocation, NULL, size, &argsBlock, &task, kordo_taskloop_task, 0, 0, 10, 1, 0);
	memset(argsBlock, 0x5a, 64);
	kordo_submit_task(task);
	kordo_taskwait("MisuseProbe.c:create_loop");
}

/* The index goes into the block between creation and submission, the span in which the block
   exists and the task has not yet been handed over. The registration function of the given type
   then reads it from there. */
static void symbol_access(kordo_task_info_t *info, int index)
{
	int *argsBlock = NULL;
	void *task = NULL;
	create(info, sizeof(int), (void **) &argsBlock, &task, 0);
	*argsBlock = index;
	kordo_submit_task(task);
	kordo_taskwait("MisuseProbe.c:symbol_access");
}

/* The misuses. */

static void m_none(void)
{
	/* Uses the same create, submit and taskwait sequence as the misuses, with valid arguments
	   throughout, so a failure here means the setup is broken and not that a check fired. */
	void *argsBlock = NULL;
	void *task = NULL;
	create(&emptyInfo, 16, &argsBlock, &task, 0);
	kordo_submit_task(task);
	kordo_taskwait("MisuseProbe.c:none");
}

/* The creation misuses each spoil one argument and keep the others valid, so the resulting error
   can be tied to that argument. */
static void m_create_null_info(void)
{
	void *argsBlock = NULL;
	void *task = NULL;
	create(NULL, 16, &argsBlock, &task, 0);
}

static void m_create_null_args_pointer(void)
{
	void *task = NULL;
	create(&emptyInfo, 16, NULL, &task, 0);
}

static void m_create_null_task_pointer(void)
{
	void *argsBlock = NULL;
	create(&emptyInfo, 16, &argsBlock, NULL, 0);
}

static void m_create_null_implementations(void)
{
	void *argsBlock = NULL;
	void *task = NULL;
	create(&noImplementationsInfo, 16, &argsBlock, &task, 0);
}

static void m_create_two_implementations(void)
{
	void *argsBlock = NULL;
	void *task = NULL;
	create(&twoInfo, 16, &argsBlock, &task, 0);
}

static void m_create_preallocated_null(void)
{
	void *argsBlock = NULL;
	void *task = NULL;
	/* The flag announces a block supplied by the caller, while argsBlock is still null. */
	create(&emptyInfo, 16, &argsBlock, &task, kordo_preallocated_args_block);
}

static void m_create_taskfor(void)
{
	void *argsBlock = NULL;
	void *task = NULL;
	create(&emptyInfo, 16, &argsBlock, &task, kordo_taskfor_task);
}

static void m_args_size_max(void) { create_and_fill(SIZE_MAX); }
static void m_args_size_max_minus_8(void) { create_and_fill(SIZE_MAX - 8); }
/* Leaves more room than the two sizes above: the sum wraps only once more than 1024 bytes are
   added, so it tests a larger overhead or rounding. */
static void m_args_size_max_minus_1k(void) { create_and_fill(SIZE_MAX - 1024); }
/* This is the top bit alone, 2^63 with a 64-bit size_t. Small additions do not wrap it, but it
   turns negative if it is converted to a signed type of the same width. */
static void m_args_size_half(void) { create_and_fill(SIZE_MAX / 2 + 1); }
static void m_loop_args_size_max(void) { create_loop(SIZE_MAX - 16); }

static void m_loop_null_info(void)
{
	void *argsBlock = NULL;
	void *task = NULL;
	kordo_create_loop(NULL, &invocation, NULL, 16, &argsBlock, &task, kordo_taskloop_task, 0, 0, 10, 1, 0);
}

static void m_loop_without_taskloop_flag(void)
{
	void *argsBlock = NULL;
	void *task = NULL;
	/* Same arguments as in create_loop apart from the flags, which are 0, and an ordinary block
	   size. */
	kordo_create_loop(&emptyInfo, &invocation, NULL, 16, &argsBlock, &task, 0, 0, 0, 10, 1, 0);
}

static void m_submit_null(void) { kordo_submit_task(NULL); }

static void m_submit_twice(void)
{
	void *argsBlock = NULL;
	void *task = NULL;
	/* The waiting body guarantees that the task is still alive at the second submission. An empty
	   task might already have finished by then, and the second call would be given a stale
	   pointer. */
	create(&waitingInfo, 16, &argsBlock, &task, 0);
	kordo_submit_task(task);
	kordo_submit_task(task);
}

static void m_register_null_info(void) { kordo_register_task_info(NULL); }
static void m_register_null_implementations(void) { kordo_register_task_info(&noImplementationsInfo); }

/* The control of the symbol group: it should come back, which shows that the errors of the next
   three are due to the index and not to the way the access is registered. */
static void m_symbol_in_range(void) { symbol_access(&twoSymbolsInfo, 1); }
static void m_symbol_past_end(void) { symbol_access(&twoSymbolsInfo, 2); }
/* 1 << 20 is 1048576, far beyond the two symbols, so an unchecked index would reach well outside
   any small table and not just one element past it. */
static void m_symbol_far_past_end(void) { symbol_access(&twoSymbolsInfo, 1 << 20); }
static void m_symbol_without_symbols(void) { symbol_access(&noSymbolsInfo, 0); }

static void m_register_access_null_handler(void) { symbol_access(&nullHandlerInfo, 0); }
static void m_register_section_null_handler(void) { symbol_access(&nullHandlerInfo, 1); }
static void m_register_bad_section_null_handler(void) { symbol_access(&nullHandlerInfo, 2); }

static void m_unblock_null(void) { kordo_unblock_task(NULL); }
static void m_decrease_events_null(void) { kordo_decrease_task_event_counter(NULL, 1); }

/* The task's own body takes away more events than it added. */
static void m_decrease_events_below_zero(void)
{
	void *counter = kordo_get_current_event_counter();
	kordo_increase_current_task_event_counter(counter, 1);
	kordo_decrease_task_event_counter(counter, 2);
}

static void m_decrease_events_none_added(void)
{
	kordo_decrease_task_event_counter(kordo_get_current_event_counter(), 1);
}

/* A child adds one event and ends; its parent then takes two. */
static void *volatile childCounter;
/* Set last in the child's body. Once the parent reads 1, childCounter and the added event are in
   place as well. */
static atomic_int childBodyDone;

static void event_child_body(void *args, void *environment, kordo_address_translation_entry_t *table)
{
	(void) args;
	(void) environment;
	(void) table;
	childCounter = kordo_get_current_event_counter();
	kordo_increase_current_task_event_counter(childCounter, 1);
	atomic_store(&childBodyDone, 1);
}

static kordo_task_implementation_info_t eventChildImplementation = {
	.device_type_id = kordo_host_device,
	.run = event_child_body,
	.task_type_label = "probe-event-child",
	.declaration_source = "MisuseProbe.c:event_child"
};

static kordo_task_info_t eventChildInfo = { .implementation_count = 1, .implementations = &eventChildImplementation };

/* The event the child added is still outstanding when its body returns, so its counter remains in
   use. Taking two from a count of one would leave -1, this time from outside the task and after
   its body has ended. */
static void m_decrease_events_after_body(void)
{
	void *argsBlock = NULL;
	void *task = NULL;
	create(&eventChildInfo, 16, &argsBlock, &task, 0);
	kordo_submit_task(task);
	while (!atomic_load(&childBodyDone))
		kordo_wait_for(100);
	/* Past the child's own finish, whichever comes first. */
	kordo_wait_for(20000);
	kordo_decrease_task_event_counter(childCounter, 2);
	/* Leaves time for an error raised on another thread to end the process before main reports
	   survival. */
	kordo_wait_for(20000);
}

/* The runtime is given the address of this pointer. It starts out null, so
   m_user_unlock_never_locked unlocks a mutex that no lock call has touched. */
static void *userMutex;

static void m_user_lock_null(void) { kordo_user_lock(NULL, "MisuseProbe.c"); }
static void m_user_unlock_null(void) { kordo_user_unlock(NULL); }
static void m_user_unlock_never_locked(void) { kordo_user_unlock(&userMutex); }

static void m_user_unlock_twice(void)
{
	kordo_user_lock(&userMutex, "MisuseProbe.c");
	kordo_user_unlock(&userMutex);
	kordo_user_unlock(&userMutex);
}

static void m_spawn_null_function(void)
{
	kordo_spawn_function(NULL, NULL, NULL, NULL, "probe-null");
	/* The spawned function has no completion callback to wait for, so a fixed wait gives the
	   runtime time to reach the null function. */
	kordo_wait_for(50000);
}

static void m_stream_spawn_null_function(void)
{
	kordo_stream_spawn_function(NULL, NULL, NULL, NULL, "probe-null", 0);
	/* Waits for stream 0, the one spawned into above, so no fixed delay is needed here. */
	kordo_stream_synchronize(0);
}

/* Entry points that must be called from a task, from the program's thread. */
static void o_submit(void)
{
	/* Creation happens on the program's thread too, so either this call or the submission may be
	   the one that ends the process. */
	void *argsBlock = NULL;
	void *task = NULL;
	create(&emptyInfo, 16, &argsBlock, &task, 0);
	kordo_submit_task(task);
}

static void o_taskwait(void) { kordo_taskwait("MisuseProbe.c:outside"); }
static void o_block(void) { kordo_block_current_task(NULL); }
static void o_blocking_context(void) { kordo_get_current_blocking_context(); }
static void o_wait_for(void) { kordo_wait_for(1000); }
static void o_increase_events(void) { kordo_increase_current_task_event_counter(NULL, 1); }
static void o_in_final(void) { kordo_in_final(); }
static void o_in_serial_context(void) { kordo_in_serial_context(); }
static void o_user_lock(void) { kordo_user_lock(&userMutex, "MisuseProbe.c"); }
static void o_user_unlock(void) { kordo_user_unlock(&userMutex); }

/* Each of these wrappers moves its o_ function to a new thread. They behave the same whether
   called from the task "main" or, in library mode, from the initial thread. */
static void m_outside_submit(void) { on_own_thread(o_submit); }
static void m_outside_taskwait(void) { on_own_thread(o_taskwait); }
static void m_outside_block(void) { on_own_thread(o_block); }
static void m_outside_blocking_context(void) { on_own_thread(o_blocking_context); }
static void m_outside_wait_for(void) { on_own_thread(o_wait_for); }
static void m_outside_increase_events(void) { on_own_thread(o_increase_events); }
static void m_outside_in_final(void) { on_own_thread(o_in_final); }
static void m_outside_in_serial_context(void) { on_own_thread(o_in_serial_context); }
static void m_outside_user_lock(void) { on_own_thread(o_user_lock); }
static void m_outside_user_unlock(void) { on_own_thread(o_user_unlock); }

/* Start-up and shutdown. */
static void m_init(void) { kordo_init(); }
/* What makes this a misuse is the place it is called from: the task "main", a process that never
   started the runtime, a spawned task, or a thread of the program's own. */
static void m_shutdown(void) { kordo_shutdown(); }

#ifdef MISUSE_PROBE_MAIN
static void m_preinit(void) { kordo_preinit(); }
#endif

#ifndef MISUSE_PROBE_MAIN
/* An error text returned by the runtime ends the process with status 2, so a failed start is not
   taken for a surviving misuse. The second start() in m_init_twice and m_init_after_shutdown takes
   the same path: a returned error prints "init-error" and exits with 2. */
static void start(void)
{
	const char *error = kordo_library_mode_init();
	if (error != NULL) {
		printf("init-error=%s\n", error);
		exit(2);
	}
}

static void spawned_nothing(void *args)
{
	(void) args;
}

static void m_init_twice(void) { start(); start(); }
static void m_shutdown_twice(void) { start(); kordo_shutdown(); kordo_shutdown(); }
static void m_shutdown_from_task(void) { start(); in_spawned_task(m_shutdown); }
static void m_shutdown_from_own_thread(void) { start(); on_own_thread(m_shutdown); }
static void m_init_after_shutdown(void) { start(); kordo_shutdown(); start(); }
static void m_preinit_after_init(void) { start(); kordo_preinit(); }
static void m_init_after_init(void) { start(); kordo_init(); }

static void m_spawn_after_shutdown(void)
{
	start();
	kordo_shutdown();
	kordo_spawn_function(spawned_nothing, NULL, NULL, NULL, "probe-late");
}

static void m_create_after_shutdown(void)
{
	void *argsBlock = NULL;
	void *task = NULL;
	start();
	kordo_shutdown();
	create(&emptyInfo, 16, &argsBlock, &task, 0);
}

static void m_taskwait_after_shutdown(void) { start(); kordo_shutdown(); kordo_taskwait("MisuseProbe.c:late"); }

static void m_unblock_after_shutdown(void)
{
	start();
	kordo_shutdown();
	/* The address is not null and does not belong to a task. A null check therefore cannot answer
	   in place of the check for a stopped runtime. */
	kordo_unblock_task(&symbolData);
}

static void m_decrease_events_after_shutdown(void)
{
	start();
	kordo_shutdown();
	/* As with the unblock probe, a non-null address that is no event counter; the state of the
	   runtime has to be checked before the pointer is used. */
	kordo_decrease_task_event_counter(&symbolData, 1);
}

static void m_stream_spawn_after_shutdown(void)
{
	start();
	kordo_shutdown();
	kordo_stream_spawn_function(spawned_nothing, NULL, NULL, NULL, "probe-late", 0);
}

static void m_zolt_spawn_after_shutdown(void)
{
	start();
	kordo_shutdown();
	/* spawned_nothing serves both as the function and as its completion callback, since the two
	   have the same form. */
	zolt_task_spawn(spawned_nothing, NULL, spawned_nothing, NULL, "probe-late", NULL);
}

static void m_stream_synchronize_after_shutdown(void)
{
	start();
	kordo_shutdown();
	kordo_stream_synchronize(0);
}

static void m_spawn_before_init(void)
{
	kordo_spawn_function(spawned_nothing, NULL, NULL, NULL, "probe-early");
}

static void m_create_before_init(void)
{
	void *argsBlock = NULL;
	void *task = NULL;
	/* The constructor has already registered emptyInfo, so the missing start-up is all that is
	   wrong with this call. */
	create(&emptyInfo, 16, &argsBlock, &task, 0);
}

static void m_taskwait_before_init(void) { kordo_taskwait("MisuseProbe.c:early"); }
#endif

struct misuse {
	const char *name;
	void (*function)(void);
	/* Library mode: the misuse starts (or does not start) the runtime
	 * itself; the others run in a task of a started runtime. */
	int ownStartUp;
};

/* The names are the program's arguments and must be unique, since main stops at the first match.
   The prefix "outside-" also has a meaning: in library mode it makes main call the function
   without a spawned task. An entry whose function calls start() itself needs a 1 in the last
   field, or the runtime would be started twice. */
static const struct misuse misuses[] = {
	{ "none", m_none, 0 },
	{ "create-null-info", m_create_null_info, 0 },
	{ "create-null-args-pointer", m_create_null_args_pointer, 0 },
	{ "create-null-task-pointer", m_create_null_task_pointer, 0 },
	{ "create-null-implementations", m_create_null_implementations, 0 },
	{ "create-two-implementations", m_create_two_implementations, 0 },
	{ "create-preallocated-null", m_create_preallocated_null, 0 },
	{ "create-taskfor", m_create_taskfor, 0 },
	{ "args-size-max", m_args_size_max, 0 },
	{ "args-size-max-minus-8", m_args_size_max_minus_8, 0 },
	{ "args-size-max-minus-1k", m_args_size_max_minus_1k, 0 },
	{ "args-size-half", m_args_size_half, 0 },
	{ "loop-args-size-max", m_loop_args_size_max, 0 },
	{ "loop-null-info", m_loop_null_info, 0 },
	{ "loop-without-taskloop-flag", m_loop_without_taskloop_flag, 0 },
	{ "submit-null", m_submit_null, 0 },
	{ "submit-twice", m_submit_twice, 0 },
	{ "register-null-info", m_register_null_info, 0 },
	{ "register-null-implementations", m_register_null_implementations, 0 },
	{ "symbol-in-range", m_symbol_in_range, 0 },
	{ "symbol-past-end", m_symbol_past_end, 0 },
	{ "symbol-far-past-end", m_symbol_far_past_end, 0 },
	{ "symbol-without-symbols", m_symbol_without_symbols, 0 },
	{ "register-access-null-handler", m_register_access_null_handler, 0 },
	{ "register-section-null-handler", m_register_section_null_handler, 0 },
	{ "register-bad-section-null-handler", m_register_bad_section_null_handler, 0 },
	{ "unblock-null", m_unblock_null, 0 },
	{ "decrease-events-null", m_decrease_events_null, 0 },
	{ "decrease-events-below-zero", m_decrease_events_below_zero, 0 },
	{ "decrease-events-none-added", m_decrease_events_none_added, 0 },
	{ "decrease-events-after-body", m_decrease_events_after_body, 0 },
	{ "user-lock-null", m_user_lock_null, 0 },
	{ "user-unlock-null", m_user_unlock_null, 0 },
	{ "user-unlock-never-locked", m_user_unlock_never_locked, 0 },
	{ "user-unlock-twice", m_user_unlock_twice, 0 },
	{ "spawn-null-function", m_spawn_null_function, 0 },
	{ "stream-spawn-null-function", m_stream_spawn_null_function, 0 },
	{ "outside-submit", m_outside_submit, 0 },
	{ "outside-taskwait", m_outside_taskwait, 0 },
	{ "outside-block", m_outside_block, 0 },
	{ "outside-blocking-context", m_outside_blocking_context, 0 },
	{ "outside-wait-for", m_outside_wait_for, 0 },
	{ "outside-increase-events", m_outside_increase_events, 0 },
	{ "outside-in-final", m_outside_in_final, 0 },
	{ "outside-in-serial-context", m_outside_in_serial_context, 0 },
	{ "outside-user-lock", m_outside_user_lock, 0 },
	{ "outside-user-unlock", m_outside_user_unlock, 0 },
#ifdef MISUSE_PROBE_MAIN
	{ "preinit-from-main", m_preinit, 0 },
	{ "init-from-main", m_init, 0 },
	{ "shutdown-from-main", m_shutdown, 0 },
#else
	{ "init-twice", m_init_twice, 1 },
	{ "shutdown-without-init", m_shutdown, 1 },
	{ "shutdown-twice", m_shutdown_twice, 1 },
	{ "shutdown-from-task", m_shutdown_from_task, 1 },
	{ "shutdown-from-own-thread", m_shutdown_from_own_thread, 1 },
	{ "init-after-shutdown", m_init_after_shutdown, 1 },
	{ "preinit-after-init", m_preinit_after_init, 1 },
	{ "init-after-init", m_init_after_init, 1 },
	{ "init-without-preinit", m_init, 1 },
	{ "spawn-after-shutdown", m_spawn_after_shutdown, 1 },
	{ "create-after-shutdown", m_create_after_shutdown, 1 },
	{ "taskwait-after-shutdown", m_taskwait_after_shutdown, 1 },
	{ "unblock-after-shutdown", m_unblock_after_shutdown, 1 },
	{ "decrease-events-after-shutdown", m_decrease_events_after_shutdown, 1 },
	{ "stream-spawn-after-shutdown", m_stream_spawn_after_shutdown, 1 },
	{ "zolt-spawn-after-shutdown", m_zolt_spawn_after_shutdown, 1 },
	{ "stream-synchronize-after-shutdown", m_stream_synchronize_after_shutdown, 1 },
	{ "spawn-before-init", m_spawn_before_init, 1 },
	{ "create-before-init", m_create_before_init, 1 },
	{ "taskwait-before-init", m_taskwait_before_init, 1 },
#endif
};

int main(int argc, char **argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: %s <misuse>\n", argv[0]);
		return 2;
	}
	for (size_t i = 0; i < sizeof(misuses) / sizeof(misuses[0]); i++) {
		if (strcmp(misuses[i].name, argv[1]) != 0)
			continue;
#ifdef MISUSE_PROBE_MAIN
		misuses[i].function();
#else
		/* Entries with their own start-up must find the runtime untouched, so main neither starts
		   it before them nor shuts it down after them. */
		if (misuses[i].ownStartUp) {
			misuses[i].function();
		} else {
			start();
			/* 8 is the length of "outside-". These functions create their own thread, so they are
			   called straight from the initial thread; a spawned task around them would add
			   nothing. */
			if (strncmp(argv[1], "outside-", 8) == 0)
				misuses[i].function();
			else
				in_spawned_task(misuses[i].function);
			/* Comes before the report, so a misuse that only shows when the runtime stops still
			   ends the process without "survived". */
			kordo_shutdown();
		}
#endif
		printf("survived\n");
		return 0;
	}
	/* An unknown name ends with 2 and not 0, so a misspelt name in the driver is not counted as a
	   misuse that came back. */
	fprintf(stderr, "unknown misuse %s\n", argv[1]);
	return 2;
}
