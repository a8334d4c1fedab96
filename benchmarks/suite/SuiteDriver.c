/*
 * Turns a command line into timed runs of one scenario. suite_main parses the arguments, looks the
 * scenario up by name in a table and hands over to its run function. That function first checks
 * that the implementation has the scenario, then allocates the data, and for each repeat reads the
 * clock, calls the implementation and reports the time with a checksum. Scenarios that modify
 * their data have it reset before the clock is read, so each repeat starts from the same state.
 * Exit status 2 covers both a rejected command line and a missing scenario.
 */
#include "SuiteDriver.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "SuiteKernels.h"

/* The parsed command line. What a, b and c mean depends on the scenario, and scenario points into
   argv rather than at a copy. */
typedef struct arguments_t {
	const char *scenario;
	long a;
	long b;
	long c;
	int repeats;
} arguments_t;

/* Returns 0, or -1 once it has printed the reason; suite_main turns the latter into exit status 2. */
static int parse(int argc, char **argv, arguments_t *arguments)
{
	/* Lets one loop parse the three sizes with the same checks. */
	long *sizes[3] = {&arguments->a, &arguments->b, &arguments->c};
	char *end;
	/* Six counts the program name, the scenario, three sizes and the repeats. */
	if (argc != 6) {
		/* argc may be 0, and argv[0] is then null and cannot be printed. */
		fprintf(stderr, "usage: %s <scenario> <a> <b> <c> <repeats>\n", (argc > 0) ? argv[0] : "suite");
		return -1;
	}
	arguments->scenario = argv[1];
	/* An empty argument parses as 0 with end at its terminator, so the range test is what rejects
	   it. A number too large for long comes back as LONG_MAX and fails the upper bound. */
	for (int i = 0; i < 3; i++) {
		*sizes[i] = strtol(argv[2 + i], &end, 10);
		/* The sizes end up as int block counts and widths. */
		if (*end != '\0' || *sizes[i] <= 0 || *sizes[i] > 1000000000L) {
			fprintf(stderr, "%s: size '%s' is not an integer from 1 to 10^9\n", argv[0], argv[2 + i]);
			return -1;
		}
	}
	arguments->repeats = (int) strtol(argv[5], &end, 10);
	if (*end != '\0' || arguments->repeats <= 0) {
		fprintf(stderr, "%s: repeats '%s' is not a positive integer\n", argv[0], argv[5]);
		return -1;
	}
	return 0;
}

/* The run functions call this before they allocate anything, so they can return its status
   directly with nothing to free. */
static int unsupported(const char *scenario)
{
	fprintf(stderr, "suite: this implementation has no scenario '%s'\n", scenario);
	return 2;
}

static int runEmpty(const suite_implementation_t *implementation, const arguments_t *arguments)
{
	if (implementation->empty == NULL)
		return unsupported(arguments->scenario);
	for (int repeat = 0; repeat < arguments->repeats; repeat++) {
		const double begin = suite_now();
		implementation->empty(arguments->a);
		/* Empty tasks compute nothing, so the checksum is a constant 0. */
		suite_report(suite_now() - begin, 0.0);
	}
	return 0;
}

static int runChain(const suite_implementation_t *implementation, const arguments_t *arguments)
{
	if (implementation->chain == NULL)
		return unsupported(arguments->scenario);
	/* A line of its own, away from the driver's data. */
	double *value = suite_alloc(8);
	/* The value goes back to 0 for each repeat; otherwise the checksum would grow from one result
	   line to the next. */
	for (int repeat = 0; repeat < arguments->repeats; repeat++) {
		*value = 0.0;
		const double begin = suite_now();
		implementation->chain(value, arguments->a);
		suite_report(suite_now() - begin, *value);
	}
	suite_free(value);
	return 0;
}

/* Here a is the number of readers, which is also the number of slots, and b is the number of
   rounds. */
static int runFan(const suite_implementation_t *implementation, const arguments_t *arguments)
{
	if (implementation->fan == NULL)
		return unsupported(arguments->scenario);
	double *value = suite_alloc(8);
	double *slots = suite_alloc((size_t) arguments->a);
	for (int repeat = 0; repeat < arguments->repeats; repeat++) {
		*value = 0.0;
		/* Clearing the slots before the clock starts also touches their memory, so the first
		   repeat does not pay for the page faults inside the timed part. */
		memset(slots, 0, (size_t) arguments->a * sizeof(double));
		const double begin = suite_now();
		implementation->fan(value, slots, arguments->a, arguments->b);
		suite_report(suite_now() - begin, *value);
	}
	suite_free(slots);
	suite_free(value);
	return 0;
}

static int runStencil(const suite_implementation_t *implementation, const arguments_t *arguments)
{
	if (implementation->stencil == NULL)
		return unsupported(arguments->scenario);
	const int nb = (int) arguments->a;
	const int bs = (int) arguments->b;
	/* Each factor is widened before the product, which can exceed an int: 64 x 64 blocks of 1024 x
	   1024 make 2^32 doubles. */
	const size_t count = (size_t) nb * (size_t) nb * (size_t) bs * (size_t) bs;
	double *grid = suite_alloc(count);
	for (int repeat = 0; repeat < arguments->repeats; repeat++) {
		/* The sweeps overwrite the grid, so it is filled again for every repeat. */
		stencil_init(grid, nb, bs);
		const double begin = suite_now();
		implementation->stencil(grid, nb, bs, (int) arguments->c);
		suite_report(suite_now() - begin, suite_sum(grid, count));
	}
	suite_free(grid);
	return 0;
}

static int runCholesky(const suite_implementation_t *implementation, const arguments_t *arguments)
{
	if (implementation->cholesky == NULL)
		return unsupported(arguments->scenario);
	const int nb = (int) arguments->a;
	const int bs = (int) arguments->b;
	/* Room for all nb x nb tiles, although cholesky_init fills and cholesky_checksum reads only
	   the lower block triangle. The tiles above it stay uninitialised, and an implementation must
	   not read them. */
	double *matrix = suite_alloc((size_t) nb * (size_t) nb * (size_t) bs * (size_t) bs);
	for (int repeat = 0; repeat < arguments->repeats; repeat++) {
		/* The factor replaces the matrix in place; without a new fill the next repeat would
		   factorise the factor. */
		cholesky_init(matrix, nb, bs);
		const double begin = suite_now();
		implementation->cholesky(matrix, nb, bs);
		suite_report(suite_now() - begin, cholesky_checksum(matrix, nb, bs));
	}
	suite_free(matrix);
	return 0;
}

static int runDot(const suite_implementation_t *implementation, const arguments_t *arguments)
{
	if (implementation->dot == NULL)
		return unsupported(arguments->scenario);
	const size_t n = (size_t) arguments->a;
	double *x = suite_alloc(n);
	double *y = suite_alloc(n);
	/* Once is enough for all repeats, as the implementation gets both vectors as const. */
	dot_init(x, y, n);
	for (int repeat = 0; repeat < arguments->repeats; repeat++) {
		const double begin = suite_now();
		const double result = implementation->dot(x, y, n, (size_t) arguments->b);
		suite_report(suite_now() - begin, result);
	}
	suite_free(y);
	suite_free(x);
	return 0;
}

int suite_main(int argc, char **argv, const suite_implementation_t *implementation)
{
	/* A new scenario needs an entry here, a run function and a field in suite_implementation_t;
	   the search loop takes its bound from the table's size. */
	static const struct {
		const char *name;
		int (*run)(const suite_implementation_t *, const arguments_t *);
	} scenarios[] = {
		{"empty", runEmpty},
		{"chain", runChain},
		{"fan", runFan},
		{"stencil", runStencil},
		{"cholesky", runCholesky},
		{"dot", runDot},
	};
	arguments_t arguments;
	if (parse(argc, argv, &arguments) != 0)
		return 2;
	for (size_t i = 0; i < sizeof(scenarios) / sizeof(scenarios[0]); i++) {
		if (strcmp(scenarios[i].name, arguments.scenario) == 0)
			return scenarios[i].run(implementation, &arguments);
	}
	/* Reached only when no name matches, unlike unsupported, which reports a known scenario that
	   this implementation leaves null. */
	fprintf(stderr, "suite: unknown scenario '%s' (empty, chain, fan, stencil, cholesky, dot)\n", arguments.scenario);
	return 2;
}
