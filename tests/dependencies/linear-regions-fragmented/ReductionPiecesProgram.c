/*
 * Int sums whose reduction state closes piece by piece, as a program linked
 * with the main wrapper runs them on a runtime variant.  Inside main, ten
 * rounds each closed by a taskwait of:
 *   "halves": five sums over part[0..10), five over part[10..20), five over
 *     part[0..20) (which follow two states and start a third), a reader of
 *     part[0..20);
 *   "half-read": a writer of part[0..32), twenty sums over it, a reader of
 *     part[0..16), a pause of 20 ms, twenty more sums over part[0..32), a
 *     reader of the whole.
 * Every reader must see what the program run sequentially has there.
 * Prints "sequential result" and returns 0, or prints the first difference
 * and returns 1.
 */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <kordo.h>
#include <kordo/dependencies.h>
#include <kordo/multidimensional.h>

#define ELEMENTS 32
#define ROUNDS 10
#define INT_SUM 6000

static int part[ELEMENTS];
static int model[ELEMENTS];

struct step_args {
	/* 'r' a sum, 'i' a reader, 'o' a writer. */
	char kind;
	int lo;
	int hi;
	int value;
	int *seen;
};

static void declare(void *argsBlock, void *loopBounds, void *handler)
{
	(void) loopBounds;
	struct step_args *args = argsBlock;
	long size = (long) ((args->hi - args->lo) * (int) sizeof(int));
	if (args->kind == 'r')
		kordo_register_region_reduction_depinfo1(INT_SUM, 0, handler, 0, "part", part + args->lo, size, 0, size);
	else if (args->kind == 'i')
		kordo_register_read_depinfo(handler, part + args->lo, (size_t) size, 0);
	else
		kordo_register_write_depinfo(handler, part + args->lo, (size_t) size, 0);
}

static void run(void *argsBlock, void *deviceEnvironment, kordo_address_translation_entry_t *table)
{
	(void) deviceEnvironment;
	struct step_args *args = argsBlock;
	int *start = part + args->lo;
	if (args->kind == 'r') {
		int *storage = start;
		if ((table != NULL) && (table[0].local_address != 0))
			storage = (int *) (table[0].device_address + ((size_t) start - table[0].local_address));
		for (int e = 0; e < args->hi - args->lo; e++)
			storage[e] += args->value;
	} else if (args->kind == 'i') {
		for (int e = 0; e < args->hi - args->lo; e++)
			args->seen[e] = start[e];
	} else {
		for (int e = 0; e < args->hi - args->lo; e++)
			start[e] = args->value;
	}
}

static void initialize(void *priv, void *orig, size_t size)
{
	(void) orig;
	memset(priv, 0, size);
}

static void combine(void *out, void *in, size_t size)
{
	for (size_t i = 0; i < size / sizeof(int); i++)
		((int *) out)[i] += ((int *) in)[i];
}

static void (*initializers[1])(void *, void *, size_t) = {initialize};
static void (*combiners[1])(void *, void *, size_t) = {combine};

static kordo_task_implementation_info_t implementation = {
	.device_type_id = kordo_host_device,
	.run = run,
	.task_type_label = "part-sum",
	.declaration_source = "ReductionPiecesProgram.c"
};

static kordo_task_info_t info = {
	.num_symbols = 1,
	.register_depinfo = declare,
	.implementation_count = 1,
	.implementations = &implementation,
	.reduction_initializers = initializers,
	.reduction_combiners = combiners
};

static kordo_task_invocation_info_t invocation = { .invocation_source = "ReductionPiecesProgram.c:main" };

/* What readers saw and what they should have, one row per reader. */
static int seen[ROUNDS * 2][ELEMENTS];
static int expected[ROUNDS * 2][ELEMENTS];
static int readers;

static void step(char kind, int lo, int hi, int value)
{
	struct step_args args = {kind, lo, hi, value, NULL};
	if (kind == 'r') {
		for (int e = lo; e < hi; e++)
			model[e] += value;
	} else if (kind == 'o') {
		for (int e = lo; e < hi; e++)
			model[e] = value;
	} else {
		memset(seen[readers], -1, sizeof(seen[readers]));
		memcpy(expected[readers], model, sizeof(model));
		args.seen = seen[readers] + lo;
		readers++;
	}
	void *argsBlock = NULL;
	void *task = NULL;
	kordo_create_task(&info, &invocation, NULL, sizeof(args), &argsBlock, &task, 0, 0);
	memcpy(argsBlock, &args, sizeof(args));
	kordo_submit_task(task);
}

int main(int argc, char **argv)
{
	const char *shape = (argc > 1) ? argv[1] : "halves";
	int halves = (strcmp(shape, "halves") == 0);
	if (!halves && (strcmp(shape, "half-read") != 0)) {
		fprintf(stderr, "usage: %s halves|half-read\n", argv[0]);
		return 2;
	}
	kordo_register_task_info(&info);

	int value = 1;
	for (int round = 0; round < ROUNDS; round++) {
		if (halves) {
			for (int i = 0; i < 5; i++)
				step('r', 0, 10, value++);
			for (int i = 0; i < 5; i++)
				step('r', 10, 20, value++);
			for (int i = 0; i < 5; i++)
				step('r', 0, 20, value++);
			step('i', 0, 20, 0);
		} else {
			step('o', 0, 32, round + 7);
			for (int i = 0; i < 20; i++)
				step('r', 0, 32, value++ % 11);
			step('i', 0, 16, 0);
			usleep(20000);
			for (int i = 0; i < 20; i++)
				step('r', 0, 32, value++ % 11);
			step('i', 0, 32, 0);
		}
		kordo_taskwait("round");
	}

	for (int r = 0; r < readers; r++) {
		int lo = 0;
		int hi = halves ? 20 : ((r % 2 == 0) ? 16 : 32);
		for (int e = lo; e < hi; e++) {
			if (seen[r][e] != expected[r][e]) {
				printf("reader %d element %d: %d, sequentially %d\n", r, e, seen[r][e], expected[r][e]);
				return 1;
			}
		}
	}
	for (int e = 0; e < ELEMENTS; e++) {
		if (part[e] != model[e]) {
			printf("element %d at the end: %d, sequentially %d\n", e, part[e], model[e]);
			return 1;
		}
	}
	printf("sequential result\n");
	return 0;
}
