/*
 * A program of the installed tree, written as the model's compiler lowers
 * one, for runs with monitoring on: main (the task "main" through the
 * main-wrapper object) creates tasks of one type that each busy-wait for a
 * while, asks for the predicted elapsed time right after submitting the
 * first one, while it is pending, and waits for them all.  Prints
 * "first-task-prediction=positive" or "=zero", then "done=<tasks run>".
 */
#include <stdio.h>
#include <time.h>

#include <kordo.h>

#define TASKS 60

static long done;

static long long now_us(void)
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return (long long) now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

static void work_body(void *argsBlock, void *deviceEnvironment, kordo_address_translation_entry_t *table)
{
	(void) argsBlock;
	(void) deviceEnvironment;
	(void) table;
	long long start = now_us();
	while (now_us() - start < 1000) {
	}
	__atomic_fetch_add(&done, 1, __ATOMIC_SEQ_CST);
}

static kordo_task_implementation_info_t work_implementation = {
	.device_type_id = kordo_host_device,
	.run = work_body,
	.task_type_label = "work",
	.declaration_source = "monitored_program.c:1",
};

static kordo_task_info_t work_info = {
	.num_symbols = 0,
	.implementation_count = 1,
	.implementations = &work_implementation,
};

static kordo_task_invocation_info_t invocation = {.invocation_source = "monitored_program.c:main"};

__attribute__((constructor)) static void register_work(void)
{
	kordo_register_task_info(&work_info);
}

static void create(void)
{
	void *args;
	void *task;
	kordo_create_task(&work_info, &invocation, NULL, sizeof(long), &args, &task, 0, 0);
	kordo_submit_task(task);
}

int main(void)
{
	create();
	double elapsed = kordo_get_predicted_elapsed_time();
	for (int i = 1; i < TASKS; i++)
		create();
	kordo_taskwait("monitored_program.c:taskwait");
	printf("first-task-prediction=%s\n", elapsed > 0.0 ? "positive" : "zero");
	printf("done=%ld\n", done);
	return done == TASKS ? 0 : 1;
}
