/*
 * A program of the installed tree, written as the model's compiler lowers
 * one, for the trace of a run on a tracing variant: main (the task "main"
 * through the main-wrapper object) creates a chain of tasks over one datum,
 * whose type is registered before the runtime starts, and independent tasks
 * of a type it registers itself; waits for them; and a thread of its own
 * spawns a function, which main waits for.  Prints "main-ran" first and
 * "result=<chain length>" last.
 */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

#include <kordo.h>

#define TASKS 200

static long chain;
static volatile int spawnedDone;

typedef struct args {
	long *value;
} args_t;

static void chain_body(void *argsBlock, void *deviceEnvironment, kordo_address_translation_entry_t *table)
{
	(void) deviceEnvironment;
	(void) table;
	(*((args_t *) argsBlock)->value)++;
}

static void chain_deps(void *argsBlock, void *loopBounds, void *handler)
{
	(void) loopBounds;
	long *value = ((args_t *) argsBlock)->value;
	kordo_register_region_readwrite_depinfo1(handler, 0, "chain", value, sizeof(*value), 0, sizeof(*value));
}

static void plain_body(void *argsBlock, void *deviceEnvironment, kordo_address_translation_entry_t *table)
{
	(void) argsBlock;
	(void) deviceEnvironment;
	(void) table;
}

static kordo_task_implementation_info_t chain_implementation = {
	.device_type_id = kordo_host_device,
	.run = chain_body,
	.task_type_label = "chain",
	.declaration_source = "traced_program.c:1",
};

static kordo_task_info_t chain_info = {
	.num_symbols = 1,
	.register_depinfo = chain_deps,
	.implementation_count = 1,
	.implementations = &chain_implementation,
};

static kordo_task_implementation_info_t plain_implementation = {
	.device_type_id = kordo_host_device,
	.run = plain_body,
	.task_type_label = "plain",
	.declaration_source = "traced_program.c:2",
};

static kordo_task_info_t plain_info = {
	.num_symbols = 0,
	.implementation_count = 1,
	.implementations = &plain_implementation,
};

static kordo_task_invocation_info_t invocation = {.invocation_source = "traced_program.c:main"};

__attribute__((constructor)) static void register_chain(void)
{
	kordo_register_task_info(&chain_info);
}

static void create(kordo_task_info_t *info, long *value, size_t dependencies)
{
	args_t *args;
	void *task;
	kordo_create_task(info, &invocation, NULL, sizeof(args_t), (void **) &args, &task, 0, dependencies);
	args->value = value;
	kordo_submit_task(task);
}

static void spawned(void *argument)
{
	(void) argument;
}

static void spawned_completed(void *argument)
{
	(void) argument;
	__atomic_store_n(&spawnedDone, 1, __ATOMIC_SEQ_CST);
}

static void *own_thread(void *argument)
{
	(void) argument;
	kordo_spawn_function(spawned, NULL, spawned_completed, NULL, "from-own-thread");
	return NULL;
}

int main(void)
{
	printf("main-ran\n");
	fflush(stdout);
	/* A type registered once the runtime runs. */
	kordo_register_task_info(&plain_info);
	for (int i = 0; i < TASKS; i++) {
		create(&chain_info, &chain, 1);
		create(&plain_info, NULL, 0);
	}
	kordo_taskwait("traced_program.c:taskwait");

	pthread_t thread;
	if (pthread_create(&thread, NULL, own_thread, NULL) != 0)
		return 2;
	pthread_join(thread, NULL);
	while (!__atomic_load_n(&spawnedDone, __ATOMIC_SEQ_CST))
		kordo_wait_for(100);
	printf("result=%ld\n", chain);
	return chain == TASKS ? 0 : 1;
}
