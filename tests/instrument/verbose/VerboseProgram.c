/*
 * A program of the model, written as its compiler lowers it, run on the
 * verbose variants by the verbose program test: a chain of tasks that read
 * and write one counter (each depends on the one before), tasks that add
 * to a second counter under a user mutex, and a taskwait for all of them.
 * Prints the two counters.
 */
#include <stddef.h>
#include <stdio.h>

#include <kordo.h>

#define TASKS 20

typedef struct __attribute__((aligned(16))) program_args {
	long *counter;
} program_args_t;

static void *mutex = NULL;

static void chain_body(void *argsBlock, void *deviceEnvironment, kordo_address_translation_entry_t *table)
{
	(void) deviceEnvironment;
	(void) table;
	program_args_t *args = (program_args_t *) argsBlock;
	*args->counter += 1;
}

static void locked_body(void *argsBlock, void *deviceEnvironment, kordo_address_translation_entry_t *table)
{
	(void) deviceEnvironment;
	(void) table;
	program_args_t *args = (program_args_t *) argsBlock;
	kordo_user_lock(&mutex, "VerboseProgram.c:38");
	*args->counter += 1;
	kordo_user_unlock(&mutex);
}

static void chain_deps(void *argsBlock, void *loopBounds, void *handler)
{
	(void) loopBounds;
	program_args_t *args = (program_args_t *) argsBlock;
	kordo_register_region_readwrite_depinfo1(handler, 0, "[1]counter", args->counter, sizeof(long), 0, sizeof(long));
}

static kordo_task_implementation_info_t chain_implementation[1] = {{
	.device_type_id = kordo_host_device,
	.run = chain_body,
	.task_type_label = "chain",
	.declaration_source = "VerboseProgram.c:22"}};

static kordo_task_implementation_info_t locked_implementation[1] = {{
	.device_type_id = kordo_host_device,
	.run = locked_body,
	.task_type_label = "locked",
	.declaration_source = "VerboseProgram.c:30"}};

static kordo_task_info_t chain_info = {
	.num_symbols = 1,
	.register_depinfo = chain_deps,
	.implementation_count = 1,
	.implementations = chain_implementation};

static kordo_task_info_t locked_info = {
	.num_symbols = 0,
	.implementation_count = 1,
	.implementations = locked_implementation};

static kordo_task_invocation_info_t chain_call = {.invocation_source = "VerboseProgram.c:80"};
static kordo_task_invocation_info_t locked_call = {.invocation_source = "VerboseProgram.c:81"};

__attribute__((constructor)) static void register_task_infos(void)
{
	kordo_register_task_info(&chain_info);
	kordo_register_task_info(&locked_info);
}

static void spawn(kordo_task_info_t *info, kordo_task_invocation_info_t *call, long *counter)
{
	program_args_t *args;
	void *task;
	kordo_create_task(info, call, NULL, sizeof(program_args_t), (void **) &args, &task, 0, info->num_symbols);
	args->counter = counter;
	kordo_submit_task(task);
}

int main(void)
{
	long chained = 0;
	long locked = 0;
	for (int i = 0; i < TASKS; i++) {
		spawn(&chain_info, &chain_call, &chained);
		spawn(&locked_info, &locked_call, &locked);
	}
	kordo_taskwait("VerboseProgram.c:96");
	printf("chained=%ld locked=%ld\n", chained, locked);
	return 0;
}
