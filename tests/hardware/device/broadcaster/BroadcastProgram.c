/*
 * A program of the distributed interface, run by BroadcastProgramTest.cpp on
 * the simulated board: a task for the broadcaster device runs addOne (adds 1
 * to n 64-bit words) on every FPGA, over its own device copy.  argv[1]:
 *   increment  maps the words, scatters them, runs one broadcast task,
 *              gathers them and prints "incremented once: OK" when every
 *              word of every device is one more than before
 *   unmapped   prints the address of words never mapped, then runs the task
 *              over them (the runtime ends the process)
 */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <kordo.h>

/* Words per device. */
#define WORDS 64
/* Room for that many devices. */
#define MAX_DEVICES 8

typedef struct args_add_one {
	uint64_t *words;
	uint64_t n;
} args_add_one_t;

static void add_one_deps(void *argsBlock, void *loopBounds, void *handler)
{
	(void) loopBounds;
	args_add_one_t *args = (args_add_one_t *) argsBlock;
	const long bytes = (long) (args->n * sizeof(uint64_t));
	kordo_register_region_readwrite_depinfo1(handler, 0, "[n]words", args->words, bytes, 0, bytes);
}

/* The host body never runs: the task is the FPGAs'. */
static void add_one_run(void *argsBlock, void *deviceEnvironment, kordo_address_translation_entry_t *table)
{
	(void) argsBlock;
	(void) deviceEnvironment;
	(void) table;
}

static int sizeof_table[2] = { sizeof(uint64_t *), sizeof(uint64_t) };
static int offset_table[2] = { offsetof(args_add_one_t, words), offsetof(args_add_one_t, n) };
static int arg_idx_table[1] = { 0 };

static kordo_task_implementation_info_t implementation = {
	.device_type_id = kordo_broadcaster_device,
	.run = add_one_run,
	.get_constraints = NULL,
	.task_type_label = "broadcast-add-one",
	.declaration_source = "BroadcastProgram.c",
	.device_function_name = "addOne"
};

static kordo_task_info_t info = {
	.num_symbols = 1,
	.register_depinfo = add_one_deps,
	.implementation_count = 1,
	.implementations = &implementation,
	.num_args = 2,
	.sizeof_table = sizeof_table,
	.offset_table = offset_table,
	.arg_idx_table = arg_idx_table
};

static kordo_task_invocation_info_t invocation = { .invocation_source = "BroadcastProgram.c:main" };

__attribute__((constructor)) static void register_type(void)
{
	kordo_register_task_info(&info);
}

static void add_one(uint64_t *words, uint64_t n)
{
	void *argsBlock = NULL;
	void *task = NULL;
	kordo_create_task(&info, &invocation, NULL, sizeof(args_add_one_t), &argsBlock, &task, 0, 1);
	args_add_one_t *args = (args_add_one_t *) argsBlock;
	args->words = words;
	args->n = n;
	kordo_submit_task(task);
	kordo_taskwait("BroadcastProgram.c:add_one");
}

static uint64_t words[MAX_DEVICES * WORDS];

int main(int argc, char **argv)
{
	if (argc != 2)
		return 2;
	const int devices = kordo_dist_num_devices();
	if (devices < 1 || devices > MAX_DEVICES) {
		printf("devices=%d\n", devices);
		return 1;
	}
	const uint64_t bytes = WORDS * sizeof(uint64_t);
	for (int k = 0; k < devices * WORDS; k++)
		words[k] = 1000 * (uint64_t) k;

	if (strcmp(argv[1], "unmapped") == 0) {
		printf("%p\n", (void *) words);
		fflush(stdout);
		add_one(words, WORDS);
		return 0;
	}
	if (strcmp(argv[1], "increment") != 0)
		return 2;

	kordo_dist_map_address(words, bytes);
	kordo_dist_scatter(words, bytes, 0, 0);
	memset(words, 0, sizeof(words));
	add_one(words, WORDS);
	kordo_dist_gather(words, bytes, 0, 0);
	kordo_dist_unmap_address(words);

	int wrong = 0;
	for (int k = 0; k < devices * WORDS; k++) {
		if (words[k] != 1000 * (uint64_t) k + 1)
			wrong++;
	}
	printf("devices=%d\n", devices);
	if (wrong == 0)
		printf("incremented once: OK\n");
	else
		printf("%d words wrong\n", wrong);
	return (wrong == 0) ? 0 : 1;
}
