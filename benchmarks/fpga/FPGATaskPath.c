/*
 * fpga-task-path: the whole path of an FPGA task, as a program built like the
 * sample sees it: creation, dependencies, the scheduler, the device service,
 * the directory, submission to the accelerator, the drain that finds it
 * finished and the release of its accesses.  The tasks are the sample's
 * vecdotExample over 32 floats, in 64 independent chains (each task reads
 * two shared vectors and reads and writes its chain's result), so that two
 * accelerators have work at once.  The main task creates them all, then
 * waits; the figure is that wall time per task.
 *
 *   fpga-task-path [tasks]
 *
 * benchmarks/fpga/task-path.sh runs it on boards of one and two
 * accelerators with pinned polling on and off.
 */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <kordo.h>

#define BSIZE 32
#define CHAINS 64

typedef struct kordo_args_path {
	float *vector1;
	float *vector2;
	float *result;
} kordo_args_path_t;

static void path_deps(void *argsBlock, void *loopBounds, void *handler)
{
	(void) loopBounds;
	kordo_args_path_t *args = (kordo_args_path_t *) argsBlock;
	const long vector = (long) (sizeof(float) * BSIZE);
	kordo_register_region_read_depinfo1(handler, 0, "[BSIZE]v1", args->vector1, vector, 0, vector);
	kordo_register_region_read_depinfo1(handler, 1, "[BSIZE]v2", args->vector2, vector, 0, vector);
	kordo_register_region_readwrite_depinfo1(handler, 2, "[1]result", args->result, (long) sizeof(float), 0,
		(long) sizeof(float));
}

/* The host's version, which the runtime calls only if the task runs on the
 * host; on the board the accelerator computes the same. */
static void path_body(void *argsBlock, void *deviceEnvironment, kordo_address_translation_entry_t *table)
{
	(void) deviceEnvironment;
	kordo_args_path_t *args = (kordo_args_path_t *) argsBlock;
	float *vector[3] = { args->vector1, args->vector2, args->result };
	if (table != NULL) {
		for (int i = 0; i < 3; i++)
			vector[i] = (float *) ((uintptr_t) vector[i] - table[i].local_address + table[i].device_address);
	}
	int32_t sum = (int32_t) *vector[2];
	for (int i = 0; i < BSIZE; i++)
		sum = (int32_t) ((float) sum + vector[0][i] * vector[1][i]);
	*vector[2] = (float) sum;
}

static int sizeof_table[3] = { sizeof(float *), sizeof(float *), sizeof(float *) };
static int offset_table[3] = {
	offsetof(kordo_args_path_t, vector1),
	offsetof(kordo_args_path_t, vector2),
	offsetof(kordo_args_path_t, result)
};
static int arg_idx_table[3] = { 0, 1, 2 };

static kordo_task_implementation_info_t implementations[1] = {
	{
		.device_type_id = kordo_fpga_device,
		.run = path_body,
		.get_constraints = NULL,
		.task_type_label = "fpga-task-path",
		.declaration_source = "FPGATaskPath.c",
		.device_function_name = "vecdotExample"
	}
};

/* Writable: the runtime sets task_type_data when it registers the type. */
static kordo_task_info_t task_info = {
	.num_symbols = 3,
	.register_depinfo = path_deps,
	.implementation_count = 1,
	.implementations = implementations,
	.num_args = 3,
	.sizeof_table = sizeof_table,
	.offset_table = offset_table,
	.arg_idx_table = arg_idx_table
};

static kordo_task_invocation_info_t invocation_info = {
	.invocation_source = "FPGATaskPath.c:main"
};

/* Runs before main and before the runtime is pre-initialised. */
__attribute__((constructor)) static void register_task_info(void)
{
	kordo_register_task_info(&task_info);
}

static double now(void)
{
	struct timespec time;
	clock_gettime(CLOCK_MONOTONIC, &time);
	return (double) time.tv_sec + (double) time.tv_nsec * 1e-9;
}

int main(int argc, char **argv)
{
	const long tasks = (argc > 1) ? atol(argv[1]) : 20000;
	if (tasks < CHAINS) {
		fprintf(stderr, "fpga-task-path: at least %d tasks\n", CHAINS);
		return 2;
	}
	static float vector1[BSIZE], vector2[BSIZE], results[CHAINS];
	for (int i = 0; i < BSIZE; i++) {
		vector1[i] = 1.0f;
		vector2[i] = 1.0f;
	}

	const double start = now();
	for (long t = 0; t < tasks; t++) {
		kordo_args_path_t *args;
		void *task;
		kordo_create_task(&task_info, &invocation_info, NULL, sizeof(kordo_args_path_t), (void **) &args, &task, 0, 3);
		args->vector1 = vector1;
		args->vector2 = vector2;
		args->result = &results[t % CHAINS];
		kordo_submit_task(task);
	}
	kordo_taskwait("FPGATaskPath.c:main");
	const double elapsed = now() - start;

	/* Every task adds the dot product, 32, to its chain's result. */
	for (long c = 0; c < CHAINS; c++) {
		const long expected = BSIZE * (tasks / CHAINS + (c < tasks % CHAINS));
		if (results[c] != (float) expected) {
			fprintf(stderr, "fpga-task-path: chain %ld has %f, not %ld\n", c, results[c], expected);
			return 1;
		}
	}
	printf("%ld tasks %.6f s %.3f us/task %.0f tasks/s\n", tasks, elapsed, elapsed * 1e6 / (double) tasks,
		(double) tasks / elapsed);
	return 0;
}
