/*
 * A wrapped main for the hand-over between the initial thread and the main
 * task.  "quick" returns at once, so the completion callback usually signals
 * before the initial thread has started to wait; "busy" keeps the workers
 * on 64 children first, so the initial thread is already waiting.
 */
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>

#include <kordo.h>

static atomic_int finished;

static void child_body(void *argsBlock, void *deviceEnvironment, kordo_address_translation_entry_t *table)
{
	(void) argsBlock;
	(void) deviceEnvironment;
	(void) table;
	/* Relaxed: the taskwait orders the children's ends before the read. */
	atomic_fetch_add_explicit(&finished, 1, memory_order_relaxed);
}

static kordo_task_implementation_info_t childImplementation = {
	.device_type_id = kordo_host_device,
	.run = child_body,
	.declaration_source = "StressProgram.c:child"
};

static kordo_task_info_t childInfo = {
	.implementation_count = 1,
	.implementations = &childImplementation
};

static kordo_task_invocation_info_t childInvocation = { .invocation_source = "StressProgram.c:main" };

__attribute__((constructor)) static void register_child(void)
{
	kordo_register_task_info(&childInfo);
}

int main(int argc, char **argv)
{
	if (argc > 1 && strcmp(argv[1], "busy") == 0) {
		for (int i = 0; i < 64; i++) {
			void *argsBlock;
			void *task;
			kordo_create_task(&childInfo, &childInvocation, NULL, sizeof(int), &argsBlock, &task, 0, 0);
			kordo_submit_task(task);
		}
		kordo_taskwait("StressProgram.c:taskwait");
	}
	printf("children=%d\n", atomic_load_explicit(&finished, memory_order_relaxed));
	return 11;
}
