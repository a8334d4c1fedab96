/*
 * A program whose FPGA task asks the host for tasks, run by
 * ReverseOffloadProgramTest.cpp on a board whose spawnHost accelerator has
 * spawn queues.  The task reads and writes four words (the runtime stages
 * them into FPGA memory); its kernel asks the host twice for hostAdd, which
 * adds the increment to the words through copies staged in and written
 * back, and then doubles them.  argv[1] names what it does:
 *   round-trip   prints the words after the task and whether they are
 *                (x + 2 * increment) * 2
 *   wait [ms]    waits up to ms milliseconds (3000 when not given) for the
 *                two host tasks while the accelerator task runs, and prints
 *                how many ran; when not both ran, it ends there (the
 *                accelerator still waits for the host, so the task never
 *                ends)
 *   outside      the kernel's copies lie at FPGA address 16, outside the pool
 *   arg-index    the kernel's copies name argument 3 of a 3-argument request
 */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <kordo.h>

#define WORDS 4
#define INCREMENT 10

static int hostRuns;

/* The runtime's task-type hash of a device function's name. */
static uint32_t functionHash(const char *text)
{
	uint32_t h = 0;
	for (const unsigned char *c = (const unsigned char *) text; *c != 0; c++)
		h = h * 33 + *c;
	return h + (h >> 5);
}

/* hostAdd(words, increment, count): the host task the accelerator asks for. */
typedef struct {
	uint64_t words;
	uint64_t increment;
	uint64_t count;
} host_args_t;

static void hostAdd(void *argsBlock, void *deviceEnvironment, kordo_address_translation_entry_t *table)
{
	(void) deviceEnvironment;
	(void) table;
	host_args_t args;
	memcpy(&args, argsBlock, sizeof(args));
	uint64_t *words = (uint64_t *) (uintptr_t) args.words;
	for (uint64_t i = 0; i < args.count; i++)
		words[i] += args.increment;
	__atomic_add_fetch(&hostRuns, 1, __ATOMIC_RELEASE);
}

static int host_sizes[3] = {8, 8, 8};
static int host_offsets[3] = {offsetof(host_args_t, words), offsetof(host_args_t, increment),
	offsetof(host_args_t, count)};

static kordo_task_implementation_info_t host_implementation = {
	.device_type_id = kordo_host_device,
	.run = hostAdd,
	.get_constraints = NULL,
	.task_type_label = "host-add",
	.declaration_source = "ReverseOffloadProgram.c",
	.device_function_name = "hostAdd"
};

static kordo_task_info_t host_info = {
	.num_symbols = 0,
	.implementation_count = 1,
	.implementations = &host_implementation,
	.num_args = 3,
	.sizeof_table = host_sizes,
	.offset_table = host_offsets,
};

/* spawnHost(words, count, host type, increment, entry): the FPGA task. */
typedef struct {
	uint64_t *words;
	uint64_t count;
	uint64_t hostType;
	uint64_t increment;
	uint64_t entry;
} spawn_args_t;

static void spawn_deps(void *argsBlock, void *loopBounds, void *handler)
{
	(void) loopBounds;
	spawn_args_t *args = (spawn_args_t *) argsBlock;
	const long size = (long) (args->count * sizeof(uint64_t));
	kordo_register_region_readwrite_depinfo1(handler, 0, "[count]words", args->words, size, 0, size);
}

/* Only the accelerator runs it. */
static void spawn_run(void *argsBlock, void *deviceEnvironment, kordo_address_translation_entry_t *table)
{
	(void) argsBlock;
	(void) deviceEnvironment;
	(void) table;
}

static int spawn_sizes[5] = {sizeof(uint64_t *), 8, 8, 8, 8};
static int spawn_offsets[5] = {offsetof(spawn_args_t, words), offsetof(spawn_args_t, count),
	offsetof(spawn_args_t, hostType), offsetof(spawn_args_t, increment), offsetof(spawn_args_t, entry)};
static int spawn_arg_idx[1] = {0};

static kordo_task_implementation_info_t spawn_implementation = {
	.device_type_id = kordo_fpga_device,
	.run = spawn_run,
	.get_constraints = NULL,
	.task_type_label = "spawn-host",
	.declaration_source = "ReverseOffloadProgram.c",
	.device_function_name = "spawnHost"
};

static kordo_task_info_t spawn_info = {
	.num_symbols = 1,
	.register_depinfo = spawn_deps,
	.implementation_count = 1,
	.implementations = &spawn_implementation,
	.num_args = 5,
	.sizeof_table = spawn_sizes,
	.offset_table = spawn_offsets,
	.arg_idx_table = spawn_arg_idx
};

static kordo_task_invocation_info_t invocation = {.invocation_source = "ReverseOffloadProgram.c:main"};

__attribute__((constructor)) static void registerTypes(void)
{
	kordo_register_task_info(&host_info);
	kordo_register_task_info(&spawn_info);
}

static void pause_ms(long ms)
{
	struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
	nanosleep(&wait, NULL);
}

int main(int argc, char **argv)
{
	if (argc < 2)
		return 2;
	long waitMs = 3000;
	if (argc == 3 && strcmp(argv[1], "wait") == 0) {
		char *end;
		waitMs = strtol(argv[2], &end, 10);
		if (*end != '\0' || waitMs <= 0)
			return 2;
	} else if (argc != 2) {
		return 2;
	}
	uint64_t entry;
	if (strcmp(argv[1], "round-trip") == 0 || strcmp(argv[1], "wait") == 0)
		entry = 0;
	else if (strcmp(argv[1], "outside") == 0)
		entry = 1;
	else if (strcmp(argv[1], "arg-index") == 0)
		entry = 2;
	else
		return 2;

	uint64_t words[WORDS];
	for (int i = 0; i < WORDS; i++)
		words[i] = (uint64_t) i + 1;

	spawn_args_t *args;
	void *task;
	kordo_create_task(&spawn_info, &invocation, NULL, sizeof(spawn_args_t), (void **) &args, &task, 0, 1);
	args->words = words;
	args->count = WORDS;
	args->hostType = ((uint64_t) 1 << 33) | functionHash("hostAdd");
	args->increment = INCREMENT;
	args->entry = entry;
	kordo_submit_task(task);

	if (strcmp(argv[1], "wait") == 0) {
		for (long waited = 0; waited < waitMs && __atomic_load_n(&hostRuns, __ATOMIC_ACQUIRE) < 2; waited++)
			pause_ms(1);
		const int runs = __atomic_load_n(&hostRuns, __ATOMIC_ACQUIRE);
		printf("host-runs=%d\n", runs);
		fflush(stdout);
		if (runs < 2)
			_exit(0);
	}

	kordo_taskwait("ReverseOffloadProgram.c:main");

	int ok = 1;
	printf("words:");
	for (int i = 0; i < WORDS; i++) {
		printf(" %llu", (unsigned long long) words[i]);
		ok &= words[i] == ((uint64_t) i + 1 + 2 * INCREMENT) * 2;
	}
	printf("\nhost tasks: %d\n%s\n", __atomic_load_n(&hostRuns, __ATOMIC_ACQUIRE), ok ? "OK" : "WRONG");
	return 0;
}
