/*
 * vecdot-example: the dot product of two vectors of N floats, in tasks of
 * BSIZE elements that run one after another on the shared result.
 *
 * Written as the model's compiler lowers it: vecdotExample is declared a
 * task for the FPGA (line 12) that reads [BSIZE]v1 and [BSIZE]v2 and reads
 * and writes [1]result; main calls it once per block (line 34) and then
 * waits for its tasks (line 36).
 *
 * The program's main runs as the task "main" through the main-wrapper
 * object; the tasks run on the FPGA accelerators of type "vecdotExample".
 */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <kordo.h>

#define N 256
#define BSIZE 32

void vecdotExample(float *vector1, float *vector2, float *result);

/* The arguments block.  On the 32-bit target its layout is the compiler's:
 * 48 bytes, six words of all bits set, a zero word, then the three pointers
 * at offsets 28, 32 and 36; elsewhere the pointers take their natural
 * alignment and the tables below follow. */
typedef struct __attribute__((aligned(16))) kordo_args_main {
	int32_t header[6];
	int32_t zero;
	float *vector1;
	float *vector2;
	float *result;
} kordo_args_main_t;

#if UINTPTR_MAX == 0xffffffffu
_Static_assert(sizeof(kordo_args_main_t) == 48, "the 32-bit arguments block is 48 bytes");
_Static_assert(offsetof(kordo_args_main_t, vector1) == 28, "vector1 at offset 28");
_Static_assert(offsetof(kordo_args_main_t, vector2) == 32, "vector2 at offset 32");
_Static_assert(offsetof(kordo_args_main_t, result) == 36, "result at offset 36");
#endif

static void kordo_ol_deps_main(void *argsBlock, void *loopBounds, void *handler);
static void kordo_ol_task_region_main(void *argsBlock, void *deviceEnvironment, kordo_address_translation_entry_t *table);

static int sizeof_table_main[3] = { sizeof(float *), sizeof(float *), sizeof(float *) };
static int offset_table_main[3] = {
	offsetof(kordo_args_main_t, vector1),
	offsetof(kordo_args_main_t, vector2),
	offsetof(kordo_args_main_t, result)
};
static int arg_idx_table_main[3] = { 0, 1, 2 };
static void (*reduction_initializers_main[1])(void *, void *, size_t) = { NULL };
static void (*reduction_combiners_main[1])(void *, void *, size_t) = { NULL };

static kordo_task_implementation_info_t implementations_var_main[1] = {
	{
		.device_type_id = kordo_fpga_device,
		.run = kordo_ol_task_region_main,
		.get_constraints = NULL,
		.task_type_label = NULL,
		.declaration_source = "vecdot-example.c:12:9",
		.device_function_name = "vecdotExample"
	}
};

/* Writable: the runtime sets task_type_data when it registers the type. */
static kordo_task_info_t task_info_var_main = {
	.num_symbols = 3,
	.register_depinfo = kordo_ol_deps_main,
	.onready_action = NULL,
	.get_priority = NULL,
	.implementation_count = 1,
	.implementations = implementations_var_main,
	.destroy_args_block = NULL,
	.duplicate_args_block = NULL,
	.reduction_initializers = reduction_initializers_main,
	.reduction_combiners = reduction_combiners_main,
	.task_type_data = NULL,
	.iter_condition = NULL,
	.num_args = 3,
	.sizeof_table = sizeof_table_main,
	.offset_table = offset_table_main,
	.arg_idx_table = arg_idx_table_main
};

static kordo_task_invocation_info_t task_invocation_info_main = {
	.invocation_source = "src/vecdot-example.c:34:9"
};

void vecdotExample(float *vector1, float *vector2, float *result)
{
	int32_t sum = (int32_t) *result;
	for (int i = 0; i < BSIZE; i++)
		sum = (int32_t) ((float) sum + vector1[i] * vector2[i]);
	*result = (float) sum;
}

static void kordo_unpacked_task_region_main(float **vector1, float **vector2, float **result, void *deviceEnvironment)
{
	(void) deviceEnvironment;
	vecdotExample(*vector1, *vector2, *result);
}

static void kordo_ol_task_region_main(void *argsBlock, void *deviceEnvironment, kordo_address_translation_entry_t *table)
{
	kordo_args_main_t *args = (kordo_args_main_t *) argsBlock;
	float *vector1 = args->vector1;
	float *vector2 = args->vector2;
	float *result = args->result;
	if (table != NULL) {
		vector1 = (float *) ((uintptr_t) vector1 - table[0].local_address + table[0].device_address);
		vector2 = (float *) ((uintptr_t) vector2 - table[1].local_address + table[1].device_address);
		result = (float *) ((uintptr_t) result - table[2].local_address + table[2].device_address);
	}
	kordo_unpacked_task_region_main(&vector1, &vector2, &result, deviceEnvironment);
}

/* Each argument's region: base address, size in bytes, first byte, end byte. */
struct kordo_region_1d {
	void *base;
	long size;
	long start;
	long end;
};

static struct kordo_region_1d compute_dep(float **vector1)
{
	struct kordo_region_1d region = { *vector1, sizeof(float) * BSIZE, 0, sizeof(float) * BSIZE };
	return region;
}

static struct kordo_region_1d compute_dep_1(float **vector2)
{
	struct kordo_region_1d region = { *vector2, sizeof(float) * BSIZE, 0, sizeof(float) * BSIZE };
	return region;
}

static struct kordo_region_1d compute_dep_2(float **result)
{
	struct kordo_region_1d region = { *result, sizeof(float), 0, sizeof(float) };
	return region;
}

static void kordo_unpacked_deps_main(float **vector1, float **vector2, float **result, void *loopBounds, void *handler)
{
	(void) loopBounds;
	struct kordo_region_1d region = compute_dep(vector1);
	kordo_register_region_read_depinfo1(handler, 0, "[BSIZE]v1", region.base, region.size, region.start, region.end);
	region = compute_dep_1(vector2);
	kordo_register_region_read_depinfo1(handler, 1, "[BSIZE]v2", region.base, region.size, region.start, region.end);
	region = compute_dep_2(result);
	kordo_register_region_readwrite_depinfo1(handler, 2, "[1]result", region.base, region.size, region.start, region.end);
}

static void kordo_ol_deps_main(void *argsBlock, void *loopBounds, void *handler)
{
	kordo_args_main_t *args = (kordo_args_main_t *) argsBlock;
	kordo_unpacked_deps_main(&args->vector1, &args->vector2, &args->result, loopBounds, handler);
}

/* Runs before main and before the runtime is pre-initialised. */
__attribute__((constructor)) static void kordo_constructor_register_task_info(void)
{
	kordo_register_task_info(&task_info_var_main);
}

int main(void)
{
	float x[N];
	float y[N];
	float result = 0;
	for (int i = 0; i < N; i++) {
		x[i] = (float) (i + 1);
		y[i] = 2.0f;
	}

	for (int i = 0; i < N; i += BSIZE) {
		float *vector1 = &x[i];
		float *vector2 = &y[i];
		float *resultPointer = &result;
		if (kordo_in_final()) {
			vecdotExample(vector1, vector2, resultPointer);
			continue;
		}
		kordo_args_main_t *argsBlock;
		void *task;
		kordo_create_task(&task_info_var_main, &task_invocation_info_main, NULL,
			sizeof(kordo_args_main_t), (void **) &argsBlock, &task, 0, 3);
		memset(argsBlock->header, 0xff, sizeof(argsBlock->header));
		argsBlock->zero = 0;
		argsBlock->vector1 = vector1;
		argsBlock->vector2 = vector2;
		argsBlock->result = resultPointer;
		kordo_submit_task(task);
	}

	kordo_taskwait("src/vecdot-example.c:36:13");

	const float expected = (float) ((unsigned) N * ((unsigned) N + 1u));
	if (result == expected)
		printf("Result is OK!\n");
	else
		printf("ERROR: Unexpected result %f (expected: %f)\n", result, expected);
	return 0;
}
