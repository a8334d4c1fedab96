/*
 * Every allocation the process makes while it runs a batch of tasks, as
 * jemalloc counts them: the loader gives the process jemalloc's malloc
 * family and the runtime's allocator draws from the same jemalloc, so its
 * statistics cover every entry point (the C library, operator new, the
 * runtime's own calls).  Run with MALLOC_CONF=tcache:false: a thread cache
 * serves requests that the statistics see only when it is flushed.
 *
 * Inside main, for each shape, a warm-up batch and then the measured batch
 * of TASKS tasks created by main and waited for:
 *   "empty": tasks without accesses; their blocks come from the runtime's
 *     pool of task blocks, which the warm-up filled, so the process makes
 *     next to no allocation at all;
 *   "chain": tasks with one readwrite access over the same address; the
 *     access objects come from the pool too;
 *   "large": tasks whose arguments block is too large for the pool: each
 *     task is exactly one allocation of jemalloc's and one free.
 * Prints each shape's counts and "one allocation per task", returns 0, or
 * prints the shape over its bound and returns 1; returns 77 (skipped)
 * where the process has no jemalloc or its thread caches are on.
 */
#include <dlfcn.h>
#include <inttypes.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <kordo.h>

#define TASKS 20000
/* Over the pool's block sizes, which stop at 2 KiB. */
#define LARGE_ARGS 4096
/* What the process may allocate beside the tasks in one batch: the pool's
 * new chunks of 64 KiB, while blocks freed by the workers that ran the tasks
 * wait in their caches (a chunk holds a hundred task blocks or more), and
 * the odd request of a thread.  A hundredth of the tasks, far below the
 * one per task that a hidden allocation would add. */
#define SLACK (TASKS / 100)

typedef int (*mallctl_t)(const char *, void *, size_t *, void *, size_t);

static mallctl_t mallctlFunction;

static void emptyBody(void *argsBlock, void *deviceEnv, kordo_address_translation_entry_t *table)
{
	(void) argsBlock;
	(void) deviceEnv;
	(void) table;
}

static double chained;

static void declareChain(void *argsBlock, void *loopBounds, void *handler)
{
	(void) argsBlock;
	(void) loopBounds;
	kordo_register_readwrite_depinfo(handler, &chained, sizeof(chained), 0);
}

static void chainBody(void *argsBlock, void *deviceEnv, kordo_address_translation_entry_t *table)
{
	(void) argsBlock;
	(void) deviceEnv;
	(void) table;
	chained += 1.0;
}

static kordo_task_invocation_info_t invocation = {"TaskAllocationsProgram.c"};
static kordo_task_implementation_info_t emptyImplementation = {
	kordo_host_device, emptyBody, NULL, "empty", "TaskAllocationsProgram.c", NULL};
static kordo_task_info_t emptyType = {
	.num_symbols = 0, .implementation_count = 1, .implementations = &emptyImplementation};
static kordo_task_implementation_info_t chainImplementation = {
	kordo_host_device, chainBody, NULL, "chain", "TaskAllocationsProgram.c", NULL};
static kordo_task_info_t chainType = {
	.num_symbols = 1, .register_depinfo = declareChain, .implementation_count = 1,
	.implementations = &chainImplementation};

struct shape {
	const char *name;
	kordo_task_info_t *type;
	size_t argsSize;
	size_t accesses;
	/* Bounds of the batch's allocations (and, within SLACK, frees). */
	uint64_t least;
	uint64_t most;
};

static uint64_t statistic(const char *name)
{
	uint64_t value = 0;
	size_t length = sizeof(value);
	if (mallctlFunction(name, &value, &length, NULL, 0) != 0) {
		fprintf(stderr, "mallctl(\"%s\") failed\n", name);
		return 0;
	}
	return value;
}

/* The process's allocations and frees so far, all arenas, small and large. */
static void counts(uint64_t *allocations, uint64_t *frees)
{
	uint64_t epoch = 1;
	size_t length = sizeof(epoch);
	mallctlFunction("epoch", &epoch, &length, &epoch, length);
	*allocations = statistic("stats.arenas.4096.small.nmalloc") + statistic("stats.arenas.4096.large.nmalloc");
	*frees = statistic("stats.arenas.4096.small.ndalloc") + statistic("stats.arenas.4096.large.ndalloc");
}

static void batch(const struct shape *shape)
{
	for (int i = 0; i < TASKS; i++) {
		void *args;
		void *task;
		kordo_create_task(shape->type, &invocation, NULL, shape->argsSize, &args, &task, 0, shape->accesses);
		if (shape->argsSize > 0)
			memset(args, 0, 8);
		kordo_submit_task(task);
	}
	kordo_taskwait("batch");
}

int main(void)
{
	mallctlFunction = (mallctl_t) dlsym(RTLD_DEFAULT, "mallctl");
	if (mallctlFunction == NULL) {
		printf("skipped: jemalloc is not in the process\n");
		return 77;
	}
	bool tcache = true;
	size_t length = sizeof(tcache);
	if (mallctlFunction("opt.tcache", &tcache, &length, NULL, 0) != 0 || tcache) {
		printf("skipped: jemalloc's thread caches are on (MALLOC_CONF=tcache:false turns them off)\n");
		return 77;
	}
	kordo_register_task_info(&emptyType);
	kordo_register_task_info(&chainType);

	const struct shape shapes[] = {
		{"empty", &emptyType, 0, 0, 0, SLACK},
		{"chain", &chainType, 0, 1, 0, SLACK},
		{"large", &emptyType, LARGE_ARGS, 0, TASKS, TASKS + SLACK},
	};
	int status = 0;
	for (size_t i = 0; i < sizeof(shapes) / sizeof(shapes[0]); i++) {
		const struct shape *shape = &shapes[i];
		uint64_t allocationsBefore, freesBefore, allocations, frees;
		batch(shape);
		counts(&allocationsBefore, &freesBefore);
		batch(shape);
		counts(&allocations, &frees);
		allocations -= allocationsBefore;
		frees -= freesBefore;
		printf("%s: %d tasks, %" PRIu64 " allocations, %" PRIu64 " frees\n", shape->name, TASKS, allocations, frees);
		/* The taskwait may end before the last tasks' blocks are freed (a
		 * task wakes its parent, then is disposed of): those frees fall into
		 * the next batch. */
		const bool freesFit = (frees + SLACK >= shape->least) && (frees <= shape->most + SLACK);
		if (allocations < shape->least || allocations > shape->most || !freesFit) {
			printf("%s: outside [%" PRIu64 ", %" PRIu64 "]\n", shape->name, shape->least, shape->most);
			status = 1;
		}
	}
	if (status == 0)
		printf("one allocation per task\n");
	return status;
}
