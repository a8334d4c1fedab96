/* The scenarios as this runtime's tasks, written as the model's compiler
 * emits them: one task-information record per task construct, an arguments
 * block per task, a register_depinfo callback that declares the accesses,
 * kordo_create_task and kordo_submit_task from the creating task, and
 * kordo_taskwait.  Linked with the main-wrapper object, the program's main
 * is the runtime's first task; the runtime takes its CPUs from the process's
 * affinity mask and binds one worker to each. */

#include <kordo.h>

#include "SuiteDriver.h"
#include "SuiteKernels.h"

/* Six scenario functions create tasks from the calling task and return only after a taskwait, so
   their results are complete when the suite driver gets control back. For each task, an arguments
   block is filled and the task submitted; the runtime then passes that block to the type's access
   callback, where it has one, and to its body. Tasks that share data are ordered by the declared
   accesses alone, following creation order, while the empty and dot tasks declare none and are
   independent. The type records must be registered before the first task is created, which main
   does ahead of starting the driver. */
static kordo_task_invocation_info_t invocation = {"KordoSuite.c"};

/* The arguments block of every type that touches blocks or values: the
 * regions read (null: none) and the one written, of bytes bytes each. */
typedef struct access_args_t {
	/* Position matters: the bodies pick their operands by index, so the submitting call and the
	   body must agree on the order. */
	double *in[4];
	double *inout;
	size_t bytes;
	/* Block side in elements; the increment tasks, which work on a single double, pass 0. */
	int bs;
} access_args_t;

/* Symbol 0 is the written region and symbols 1 to 4 are in[0] to in[3], which is why the types
   using this callback state 5 symbols. Null entries are passed on as well, so an index keeps its
   meaning whichever neighbours exist. */
static void declareAccesses(void *argsBlock, void *loopBounds, void *handler)
{
	access_args_t *args = (access_args_t *) argsBlock;
	(void) loopBounds;
	kordo_register_readwrite_depinfo(handler, args->inout, args->bytes, 0);
	for (int i = 0; i < 4; i++)
		kordo_register_read_depinfo(handler, args->in[i], args->bytes, i + 1);
}

/* Defines nameImplementation and nameType for one task construct. The symbols argument must match
   the indices that the depinfo callback registers, and is 0 where there is no callback. */
#define SUITE_TASK_TYPE(name, body, depinfo, symbols) \
	static kordo_task_implementation_info_t name##Implementation = { \
		kordo_host_device, body, NULL, #name, "KordoSuite.c", NULL}; \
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

/* The addition is not atomic: it relies on the readwrite access to the value, which keeps two such
   tasks on the same value from overlapping. */
static void incrementBody(void *argsBlock, void *deviceEnv, kordo_address_translation_entry_t *table)
{
	(void) deviceEnv;
	(void) table;
	*((access_args_t *) argsBlock)->inout += 1.0;
}

/* A fan reader reads the value and writes its own slot, which no other
 * task of the round touches, so only the read is declared. */
typedef struct reader_args_t {
	double *value;
	double *slot;
} reader_args_t;

static void declareReader(void *argsBlock, void *loopBounds, void *handler)
{
	(void) loopBounds;
	kordo_register_read_depinfo(handler, ((reader_args_t *) argsBlock)->value, sizeof(double), 0);
}

static void readerBody(void *argsBlock, void *deviceEnv, kordo_address_translation_entry_t *table)
{
	reader_args_t *args = (reader_args_t *) argsBlock;
	(void) deviceEnv;
	(void) table;
	*args->slot = *args->value;
}

typedef struct gather_args_t {
	double *value;
	double *slots;
	long readers;
} gather_args_t;

/* Declares only the value, not the slots. That is enough: every reader of the round holds a read
   access on the value, so this readwrite access waits for all of them, and by then their slots are
   written. */
static void declareGather(void *argsBlock, void *loopBounds, void *handler)
{
	(void) loopBounds;
	kordo_register_readwrite_depinfo(handler, ((gather_args_t *) argsBlock)->value, sizeof(double), 0);
}

/* Stores the slots' sum divided by the number of readers, which must not be 0. With 4 readers that
   each copied 3.0, the value becomes 12.0 / 4 = 3.0. */
static void gatherBody(void *argsBlock, void *deviceEnv, kordo_address_translation_entry_t *table)
{
	gather_args_t *args = (gather_args_t *) argsBlock;
	(void) deviceEnv;
	(void) table;
	*args->value = suite_sum(args->slots, (size_t) args->readers) / (double) args->readers;
}

/* The neighbours arrive in the order kordoStencil submits them: row above, row below, left, right;
   one outside the grid is null. */
static void stencilBody(void *argsBlock, void *deviceEnv, kordo_address_translation_entry_t *table)
{
	access_args_t *args = (access_args_t *) argsBlock;
	(void) deviceEnv;
	(void) table;
	stencil_block(args->inout, args->in[0], args->in[1], args->in[2], args->in[3], args->bs);
}

static void potrfBody(void *argsBlock, void *deviceEnv, kordo_address_translation_entry_t *table)
{
	access_args_t *args = (access_args_t *) argsBlock;
	(void) deviceEnv;
	(void) table;
	cholesky_potrf(args->inout, args->bs);
}

static void trsmBody(void *argsBlock, void *deviceEnv, kordo_address_translation_entry_t *table)
{
	access_args_t *args = (access_args_t *) argsBlock;
	(void) deviceEnv;
	(void) table;
	cholesky_trsm(args->in[0], args->inout, args->bs);
}

static void syrkBody(void *argsBlock, void *deviceEnv, kordo_address_translation_entry_t *table)
{
	access_args_t *args = (access_args_t *) argsBlock;
	(void) deviceEnv;
	(void) table;
	cholesky_syrk(args->in[0], args->inout, args->bs);
}

/* For block (i, j) at step k, in[0] is block (i, k) and in[1] is block (j, k). */
static void gemmBody(void *argsBlock, void *deviceEnv, kordo_address_translation_entry_t *table)
{
	access_args_t *args = (access_args_t *) argsBlock;
	(void) deviceEnv;
	(void) table;
	cholesky_gemm(args->in[0], args->in[1], args->inout, args->bs);
}

/* One chunk covers the half-open range from begin to end and has a partial result of its own, so
   the tasks need no accesses between them. */
typedef struct dot_args_t {
	const double *x;
	const double *y;
	size_t begin;
	size_t end;
	double *partial;
} dot_args_t;

static void dotBody(void *argsBlock, void *deviceEnv, kordo_address_translation_entry_t *table)
{
	dot_args_t *args = (dot_args_t *) argsBlock;
	(void) deviceEnv;
	(void) table;
	*args->partial = dot_chunk(args->x, args->y, args->begin, args->end);
}

SUITE_TASK_TYPE(empty, emptyBody, NULL, 0);
SUITE_TASK_TYPE(increment, incrementBody, declareAccesses, 5);
SUITE_TASK_TYPE(reader, readerBody, declareReader, 1);
SUITE_TASK_TYPE(gather, gatherBody, declareGather, 1);
SUITE_TASK_TYPE(stencil, stencilBody, declareAccesses, 5);
SUITE_TASK_TYPE(potrf, potrfBody, declareAccesses, 5);
SUITE_TASK_TYPE(trsm, trsmBody, declareAccesses, 5);
SUITE_TASK_TYPE(syrk, syrkBody, declareAccesses, 5);
SUITE_TASK_TYPE(gemm, gemmBody, declareAccesses, 5);
SUITE_TASK_TYPE(dot, dotBody, NULL, 0);

/* Returns the new task's arguments block, which the caller must fill before submitting the task.
   The accesses argument is the number of registrations the type's callback will make: 5, 1 or 0
   here. */
static void *createTask(kordo_task_info_t *type, size_t argsSize, size_t accesses, void **task)
{
	void *args;
	kordo_create_task(type, &invocation, NULL, argsSize, &args, task, 0, accesses);
	return args;
}

/* Submits a task that updates inout from in[0..3] (null: none). */
static void submitAccessTask(kordo_task_info_t *type, double *inout,
	double *in0, double *in1, double *in2, double *in3, size_t bytes, int bs)
{
	void *task;
	access_args_t *args = (access_args_t *) createTask(type, sizeof(access_args_t), 5, &task);
	args->inout = inout;
	args->in[0] = in0;
	args->in[1] = in1;
	args->in[2] = in2;
	args->in[3] = in3;
	args->bytes = bytes;
	args->bs = bs;
	/* Submission comes last because the callback and the body read the block, and the task may run
	   from this point on. */
	kordo_submit_task(task);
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

/* Every task updates the same value, so they run one after another in creation order. */
static void kordoChain(double *value, long tasks)
{
	for (long i = 0; i < tasks; i++)
		submitAccessTask(&incrementType, value, NULL, NULL, NULL, NULL, sizeof(double), 0);
	kordo_taskwait("chain");
}

/* Within a round the readers may run side by side, between the increment before them and the
   gather after them. There is no wait between rounds: the next increment depends on the gather
   through the value, so slots are not overwritten before they are summed. */
static void kordoFan(double *value, double *slots, long readers, long rounds)
{
	for (long round = 0; round < rounds; round++) {
		submitAccessTask(&incrementType, value, NULL, NULL, NULL, NULL, sizeof(double), 0);
		for (long i = 0; i < readers; i++) {
			void *task;
			reader_args_t *args = (reader_args_t *) createTask(&readerType, sizeof(reader_args_t), 1, &task);
			args->value = value;
			args->slot = &slots[i];
			kordo_submit_task(task);
		}
		void *task;
		gather_args_t *args = (gather_args_t *) createTask(&gatherType, sizeof(gather_args_t), 1, &task);
		args->value = value;
		args->slots = slots;
		args->readers = readers;
		kordo_submit_task(task);
	}
	kordo_taskwait("fan");
}

/* Blocks are stored row by row, each as bs * bs contiguous doubles. Coordinates outside the grid
   give null, which the stencil uses for missing neighbours. */
static double *block(double *grid, int nb, int bs, int i, int j)
{
	if (i < 0 || j < 0 || i >= nb || j >= nb)
		return NULL;
	/* With nb = 4 and bs = 8, block (1, 2) starts at (1 * 4 + 2) * 64 = 384. The cast makes the
	   whole product size_t, so large grids don't overflow int. */
	return grid + ((size_t) i * nb + j) * bs * bs;
}

/* Creation order fixes the result: a block sees its upper and left neighbours as updated in this
   sweep, and the lower and right ones as the previous sweep left them. Changing the loop order
   would change the values. Sweeps may overlap where these dependences allow it. */
static void kordoStencil(double *grid, int nb, int bs, int sweeps)
{
	const size_t bytes = (size_t) bs * bs * sizeof(double);
	for (int sweep = 0; sweep < sweeps; sweep++) {
		for (int i = 0; i < nb; i++) {
			for (int j = 0; j < nb; j++) {
				submitAccessTask(&stencilType, block(grid, nb, bs, i, j),
					block(grid, nb, bs, i - 1, j), block(grid, nb, bs, i + 1, j),
					block(grid, nb, bs, i, j - 1), block(grid, nb, bs, i, j + 1), bytes, bs);
			}
		}
	}
	kordo_taskwait("stencil");
}

/* Only blocks on or below the diagonal are touched. Step k factors the diagonal block, solves the
   column below it, then updates the remaining blocks, each stage waiting through the blocks it
   reads. For nb = 3 the steps create 6, 3 and 1 tasks. */
static void kordoCholesky(double *matrix, int nb, int bs)
{
	const size_t bytes = (size_t) bs * bs * sizeof(double);
	for (int k = 0; k < nb; k++) {
		double *kk = block(matrix, nb, bs, k, k);
		submitAccessTask(&potrfType, kk, NULL, NULL, NULL, NULL, bytes, bs);
		for (int i = k + 1; i < nb; i++)
			submitAccessTask(&trsmType, block(matrix, nb, bs, i, k), kk, NULL, NULL, NULL, bytes, bs);
		for (int i = k + 1; i < nb; i++) {
			double *ik = block(matrix, nb, bs, i, k);
			submitAccessTask(&syrkType, block(matrix, nb, bs, i, i), ik, NULL, NULL, NULL, bytes, bs);
			for (int j = k + 1; j < i; j++) {
				submitAccessTask(&gemmType, block(matrix, nb, bs, i, j),
					ik, block(matrix, nb, bs, j, k), NULL, NULL, bytes, bs);
			}
		}
	}
	kordo_taskwait("cholesky");
}

static double kordoDot(const double *x, const double *y, size_t n, size_t chunk)
{
	/* Rounds up, so a short last chunk is kept: n = 10 and chunk = 4 give 3 chunks, covering 0 to
	   4, 4 to 8 and 8 to 10. The chunk size must not be 0. */
	const size_t chunks = (n + chunk - 1) / chunk;
	double *partials = suite_alloc(chunks);
	for (size_t c = 0; c < chunks; c++) {
		void *task;
		dot_args_t *args = (dot_args_t *) createTask(&dotType, sizeof(dot_args_t), 0, &task);
		args->x = x;
		args->y = y;
		args->begin = c * chunk;
		args->end = (args->begin + chunk < n) ? args->begin + chunk : n;
		args->partial = &partials[c];
		kordo_submit_task(task);
	}
	/* The tasks write into partials, so it can be neither summed nor freed before this wait.
	   Summing in chunk order afterwards keeps the result independent of the order in which tasks
	   finish. */
	kordo_taskwait("dot");
	const double sum = suite_sum(partials, chunks);
	suite_free(partials);
	return sum;
}

int main(int argc, char **argv)
{
	/* The initialiser is positional, so the functions must stay in the order of the structure's
	   fields. */
	static const suite_implementation_t implementation = {
		kordoEmpty, kordoChain, kordoFan, kordoStencil, kordoCholesky, kordoDot
	};
	/* A new task type must be added here too, or it would be used without being registered. */
	kordo_task_info_t *types[] = {
		&emptyType, &incrementType, &readerType, &gatherType, &stencilType,
		&potrfType, &trsmType, &syrkType, &gemmType, &dotType
	};
	for (size_t i = 0; i < sizeof(types) / sizeof(types[0]); i++)
		kordo_register_task_info(types[i]);
	return suite_main(argc, argv, &implementation);
}
