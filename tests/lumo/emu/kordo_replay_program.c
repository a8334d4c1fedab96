/*
 * A program of the model, written as its compiler lowers one, whose trace
 * on a tracing variant lumoemu replays: a chain of tasks over one datum
 * (dependencies), outer tasks that create inner tasks and wait for them
 * (nesting, taskwait), an if(0) task inside a task, a type with a
 * 600-character label, a type registered once the runtime runs, and
 * functions spawned from two threads of the program's own.  Prints
 * "result=<chain> <inner>" and exits 0 when both are right.
 */
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include <kordo.h>

/* A run is right when chain ends at 40 and inner at 6 * 4 = 24; main's exit code compares against
   these same constants. */
#define CHAIN 40
#define OUTER 6
#define INNER 4

/* The chain tasks increment this without an atomic, which holds only because their shared
   dependency makes them run one at a time. The inner tasks declare no dependency, so their counter
   needs atomic additions. */
static long chain;
static long inner;
static int spawnedDone;
static char longLabel[601];

typedef struct args {
	long *value;
} args_t;

static void chain_body(void *argsBlock, void *deviceEnvironment, kordo_address_translation_entry_t *table)
{
	(void) deviceEnvironment;
	(void) table;
	(*((args_t *) argsBlock)->value)++;
}

/* Names the whole long behind the args block as read and written. All 40 tasks get the same
   address from main, so each one depends on the task before it. */
static void chain_deps(void *argsBlock, void *loopBounds, void *handler)
{
	(void) loopBounds;
	long *value = ((args_t *) argsBlock)->value;
	kordo_register_region_readwrite_depinfo1(handler, 0, "chain", value, sizeof(*value), 0, sizeof(*value));
}

static void inner_body(void *argsBlock, void *deviceEnvironment, kordo_address_translation_entry_t *table)
{
	(void) argsBlock;
	(void) deviceEnvironment;
	(void) table;
	__atomic_fetch_add(&inner, 1, __ATOMIC_SEQ_CST);
}

static void outer_body(void *argsBlock, void *deviceEnvironment, kordo_address_translation_entry_t *table);
static void empty_body(void *argsBlock, void *deviceEnvironment, kordo_address_translation_entry_t *table)
{
	(void) argsBlock;
	(void) deviceEnvironment;
	(void) table;
}

/* The name is only pasted or turned into a string, never used alone, so keywords such as inline
   and long work as names. The label is kept as a pointer, which lets longLabel be filled in after
   this static initialiser. */
#define IMPLEMENTATION(name, body, label)                                         \
	static kordo_task_implementation_info_t name##_implementation = {             \
		.device_type_id = kordo_host_device,                                   \
		.run = body,                                                           \
		.task_type_label = label,                                              \
		.declaration_source = "kordo_replay_program.c:" #name,                 \
	}

IMPLEMENTATION(chain, chain_body, "chain");
IMPLEMENTATION(outer, outer_body, "outer");
IMPLEMENTATION(inner, inner_body, "inner");
IMPLEMENTATION(inline, empty_body, "inline");
IMPLEMENTATION(late, empty_body, "registered-late");
IMPLEMENTATION(long, empty_body, longLabel);

/* The one symbol counted here is index 0 in chain_deps, and create passes the same count on as the
   number of dependencies. */
static kordo_task_info_t chain_info = {
	.num_symbols = 1, .register_depinfo = chain_deps, .implementation_count = 1, .implementations = &chain_implementation};
static kordo_task_info_t outer_info = {.implementation_count = 1, .implementations = &outer_implementation};
static kordo_task_info_t inner_info = {.implementation_count = 1, .implementations = &inner_implementation};
static kordo_task_info_t inline_info = {.implementation_count = 1, .implementations = &inline_implementation};
static kordo_task_info_t late_info = {.implementation_count = 1, .implementations = &late_implementation};
static kordo_task_info_t long_info = {.implementation_count = 1, .implementations = &long_implementation};

static kordo_task_invocation_info_t invocation = {.invocation_source = "kordo_replay_program.c:main"};

/* Runs before main. The label is filled before long_info is registered, and late_info is left for
   main to register. */
__attribute__((constructor)) static void register_types(void)
{
	/* Above the 511 characters the emulator once kept. */
	for (int i = 0; i < 600; i++)
		longLabel[i] = (char) ('a' + i % 26);
	longLabel[600] = '\0';
	kordo_register_task_info(&chain_info);
	kordo_register_task_info(&outer_info);
	kordo_register_task_info(&inner_info);
	kordo_register_task_info(&inline_info);
	kordo_register_task_info(&long_info);
}

/* The args block comes from kordo_create_task and must be filled before kordo_submit_task, since
   the task may start on another thread as soon as it is submitted. */
static void create(kordo_task_info_t *info, long *value, size_t flags)
{
	args_t *args;
	void *task;
	kordo_create_task(info, &invocation, NULL, sizeof(args_t), (void **) &args, &task, flags, info->num_symbols);
	args->value = value;
	kordo_submit_task(task);
}

static void outer_body(void *argsBlock, void *deviceEnvironment, kordo_address_translation_entry_t *table)
{
	(void) argsBlock;
	(void) deviceEnvironment;
	(void) table;
	for (int i = 0; i < INNER; i++)
		create(&inner_info, NULL, 0);
	create(&inline_info, NULL, kordo_if_0_task);
	/* Waits for the tasks created above, so this outer task's four increments of inner are done
	   before its body returns. */
	kordo_taskwait("kordo_replay_program.c:outer");
}

static void spawned(void *argument)
{
	(void) argument;
}

static void spawned_completed(void *argument)
{
	(void) argument;
	__atomic_fetch_add(&spawnedDone, 1, __ATOMIC_SEQ_CST);
}

/* Returns once the function is handed over, without waiting for it to run; spawned_completed
   reports its end through spawnedDone. */
static void *own_thread(void *argument)
{
	(void) argument;
	kordo_spawn_function(spawned, NULL, spawned_completed, NULL, "from-own-thread");
	return NULL;
}

int main(void)
{
	/* Registered once the runtime runs, so after its pre-initialisation. */
	kordo_register_task_info(&late_info);
	for (int i = 0; i < CHAIN; i++)
		create(&chain_info, &chain, 0);
	for (int i = 0; i < OUTER; i++)
		create(&outer_info, NULL, 0);
	create(&late_info, NULL, 0);
	create(&long_info, NULL, 0);
	/* Both counters are read plainly at the end, so the tasks that change them must have finished
	   here. */
	kordo_taskwait("kordo_replay_program.c:taskwait");

	pthread_t threads[2];
	for (int i = 0; i < 2; i++)
		if (pthread_create(&threads[i], NULL, own_thread, NULL) != 0)
			return 2;
	for (int i = 0; i < 2; i++)
		pthread_join(threads[i], NULL);
	/* Joining the threads proves only that both spawn calls returned, so main also waits until
	   both completion callbacks have counted themselves. */
	while (__atomic_load_n(&spawnedDone, __ATOMIC_SEQ_CST) != 2)
		kordo_wait_for(100);
	printf("result=%ld %ld\n", chain, inner);
	return chain == CHAIN && inner == OUTER * INNER ? 0 : 1;
}
