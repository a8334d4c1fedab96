/* The cost scenarios as this runtime's tasks, written as the model's
 * compiler emits them (see benchmarks/suite/KordoSuite.c): a task-information
 * record per task construct, an arguments block per task, register_depinfo
 * declaring the accesses, kordo_create_task, kordo_submit_task and
 * kordo_taskwait from the main task.  Linked with the main-wrapper object
 * and the loader, as a user's program is. */

#include <kordo.h>

#include "CostDriver.h"
#include "SuiteKernels.h"

/* createTask passes this one record for every task, and static storage keeps it valid for as long
   as tasks exist. */
static kordo_task_invocation_info_t invocation = {"CostKordo.c"};

/* Pastes name into two static objects: chain gives chainImplementation and chainType, both usable
   by that name below. The implementation is defined first because the type stores its address.
   Fields of the type that are not named here start as zero. */
#define COST_TASK_TYPE(name, body, depinfo, symbols) \
	static kordo_task_implementation_info_t name##Implementation = { \
		kordo_host_device, body, NULL, #name, "CostKordo.c", NULL}; \
	static kordo_task_info_t name##Type = { \
		.num_symbols = symbols, .register_depinfo = depinfo, \
		.implementation_count = 1, .implementations = &name##Implementation}

static void emptyBody(void *argsBlock, void *deviceEnv, kordo_address_translation_entry_t *table)
{
	(void) argsBlock;
	(void) deviceEnv;
	(void) table;
	suite_empty();
}

typedef struct chain_args_t {
	double *value;
} chain_args_t;

/* Names the same double that chainBody updates. That declared readwrite access is what orders the
   tasks, as the body's addition has no lock or atomic of its own. */
static void declareChain(void *argsBlock, void *loopBounds, void *handler)
{
	(void) loopBounds;
	kordo_register_readwrite_depinfo(handler, ((chain_args_t *) argsBlock)->value, sizeof(double), 0);
}

static void chainBody(void *argsBlock, void *deviceEnv, kordo_address_translation_entry_t *table)
{
	(void) deviceEnv;
	(void) table;
	*((chain_args_t *) argsBlock)->value += 1.0;
}

/* One layout serves writers and readers, so kordoFan can fill the block without regard to the
   type; writerBody ignores slot. */
typedef struct fan_args_t {
	double *values;
	double *slot;
} fan_args_t;

/* Declares the doubles at offsets 0, 8, 16 and 24 from values, exactly those writerBody changes.
   Both loops must keep the same stride and bound, or updates would escape the declared ordering. */
static void declareWriter(void *argsBlock, void *loopBounds, void *handler)
{
	double *values = ((fan_args_t *) argsBlock)->values;
	(void) loopBounds;
	for (int i = 0; i < COST_FAN_ACCESSES; i++)
		kordo_register_readwrite_depinfo(handler, values + i * COST_STRIDE, sizeof(double), i);
}

static void writerBody(void *argsBlock, void *deviceEnv, kordo_address_translation_entry_t *table)
{
	double *values = ((fan_args_t *) argsBlock)->values;
	(void) deviceEnv;
	(void) table;
	for (int i = 0; i < COST_FAN_ACCESSES; i++)
		values[i * COST_STRIDE] += 1.0;
}

static void declareReader(void *argsBlock, void *loopBounds, void *handler)
{
	double *values = ((fan_args_t *) argsBlock)->values;
	(void) loopBounds;
	for (int i = 0; i < COST_FAN_ACCESSES; i++)
		kordo_register_read_depinfo(handler, values + i * COST_STRIDE, sizeof(double), i);
}

static void readerBody(void *argsBlock, void *deviceEnv, kordo_address_translation_entry_t *table)
{
	fan_args_t *args = (fan_args_t *) argsBlock;
	double sum = 0.0;
	(void) deviceEnv;
	(void) table;
	for (int i = 0; i < COST_FAN_ACCESSES; i++)
		sum += args->values[i * COST_STRIDE];
	*args->slot = sum;
}

typedef struct reads_args_t {
	double *first;
	int accesses;
} reads_args_t;

/* The number of accesses comes from the arguments block, so it must equal the count kordoReads
   gave createTask for the same task. */
static void declareReads(void *argsBlock, void *loopBounds, void *handler)
{
	reads_args_t *args = (reads_args_t *) argsBlock;
	(void) loopBounds;
	for (int i = 0; i < args->accesses; i++)
		kordo_register_read_depinfo(handler, args->first + i * COST_STRIDE, sizeof(double), i);
}

COST_TASK_TYPE(empty, emptyBody, NULL, 0);
COST_TASK_TYPE(chain, chainBody, declareChain, 1);
COST_TASK_TYPE(writer, writerBody, declareWriter, COST_FAN_ACCESSES);
COST_TASK_TYPE(reader, readerBody, declareReader, COST_FAN_ACCESSES);
/* Shares emptyBody, since these tasks declare values without loading them. The type carries the
   maximum of 16, while each task passes its actual count on creation. */
COST_TASK_TYPE(reads, emptyBody, declareReads, COST_MAX_ACCESSES);

/* Returns the new task's arguments block and stores its handle in *task. The caller must fill the
   block before kordo_submit_task, because the task may run from then on. */
static void *createTask(kordo_task_info_t *type, size_t argsSize, size_t accesses, void **task)
{
	void *args;
	kordo_create_task(type, &invocation, NULL, argsSize, &args, task, 0, accesses);
	return args;
}

static void kordoEmpty(long tasks)
{
	for (long i = 0; i < tasks; i++) {
		void *task;
		createTask(&emptyType, 0, 0, &task);
		kordo_submit_task(task);
	}
	kordo_taskwait("empty");
}

static void kordoChain(double *value, long tasks)
{
	for (long i = 0; i < tasks; i++) {
		void *task;
		chain_args_t *args = (chain_args_t *) createTask(&chainType, sizeof(chain_args_t), 1, &task);
		args->value = value;
		kordo_submit_task(task);
	}
	/* cost_main reads and frees *value as soon as this function returns, so all tasks must have
	   ended here. */
	kordo_taskwait("chain");
}

static void kordoFan(double *values, double *slots, long rounds)
{
	for (long round = 0; round < rounds; round++) {
		for (int j = 0; j < COST_FAN_ROUND; j++) {
			void *task;
			/* The writer is submitted first in its round, so the readers that follow depend on its
			   update of the same four values. */
			kordo_task_info_t *type = (j == 0) ? &writerType : &readerType;
			fan_args_t *args = (fan_args_t *) createTask(type, sizeof(fan_args_t), COST_FAN_ACCESSES, &task);
			/* Rounds lie 4 * 8 = 32 doubles apart: round 2 starts at values + 64, and no two
			   rounds share a value. */
			args->values = values + round * COST_FAN_ACCESSES * COST_STRIDE;
			args->slot = &slots[j];
			kordo_submit_task(task);
		}
	}
	kordo_taskwait("fan");
}

static void kordoReads(double *base, long tasks, int accesses, long step)
{
	for (long t = 0; t < tasks; t++) {
		void *task;
		reads_args_t *args = (reads_args_t *) createTask(&readsType, sizeof(reads_args_t), (size_t) accesses, &task);
		/* With step 4, task 3 starts at base + 96, just past the values of task 2; with step 0
		   every task starts at base. */
		args->first = base + t * step * COST_STRIDE;
		args->accesses = accesses;
		kordo_submit_task(task);
	}
	kordo_taskwait("reads");
}

int main(int argc, char **argv)
{
	static const cost_implementation_t implementation = {
		kordoEmpty, kordoChain, kordoFan, kordoReads, NULL
	};
	/* Each type used by createTask is listed here, so that it is registered before cost_main
	   starts creating tasks. */
	kordo_task_info_t *types[] = {&emptyType, &chainType, &writerType, &readerType, &readsType};
	for (size_t i = 0; i < sizeof(types) / sizeof(types[0]); i++)
		kordo_register_task_info(types[i]);
	return cost_main(argc, argv, &implementation);
}
