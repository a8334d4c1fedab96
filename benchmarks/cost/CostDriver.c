/*
 * Turns a command line into one call through the implementation's table of callbacks. cost_main
 * has parse check the arguments first, then picks the scenario by name, allocates the doubles its
 * tasks will name, runs the callback and prints a "done" line with a checksum. A scenario whose
 * callback is null ends with status 2, as a bad command line does. The live scenario goes through
 * runLive, which samples the process's resource usage around two equal batches and prints the
 * differences.
 */
#include "CostDriver.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#include "SuiteKernels.h"

typedef struct arguments_t {
	const char *scenario;
	long tasks;
	int accesses;
	int fresh;
} arguments_t;

static int usage(const char *program)
{
	fprintf(stderr, "usage: %s empty|chain|fan|live <tasks>\n"
		"       %s reads <tasks> <accesses 1-%d> reused|fresh\n", program, program, COST_MAX_ACCESSES);
	return 2;
}

static int parse(int argc, char **argv, arguments_t *arguments)
{
	char *end;
	if (argc < 3)
		return -1;
	arguments->scenario = argv[1];
	arguments->tasks = strtol(argv[2], &end, 10);
	/* A nonzero character at end means trailing text, so "12x" is refused. An empty argument
	   parses as 0 and fails the lower bound, and an overflowing one becomes LONG_MAX and fails the
	   upper bound. */
	if (*end != '\0' || arguments->tasks <= 0 || arguments->tasks > 100000000L)
		return -1;
	arguments->accesses = 0;
	arguments->fresh = 0;
	if (strcmp(arguments->scenario, "reads") == 0) {
		if (argc != 5)
			return -1;
		long accesses = strtol(argv[3], &end, 10);
		if (*end != '\0' || accesses < 1 || accesses > COST_MAX_ACCESSES)
			return -1;
		arguments->accesses = (int) accesses;
		if (strcmp(argv[4], "fresh") == 0)
			arguments->fresh = 1;
		else if (strcmp(argv[4], "reused") != 0)
			return -1;
	} else if (argc != 3) {
		return -1;
	}
	return 0;
}

static int unsupported(const char *scenario)
{
	fprintf(stderr, "cost: this implementation has no scenario '%s'\n", scenario);
	return 2;
}

typedef struct usage_t {
	long peakKiB;
	long faults;
} usage_t;

static usage_t now(void)
{
	struct rusage self;
	usage_t result = {0, 0};
	if (getrusage(RUSAGE_SELF, &self) == 0) {
		/* On Linux ru_maxrss is in KiB and is a high-water mark that never falls, so only growth
		   beyond the earlier peak shows up in a difference. */
		result.peakKiB = self.ru_maxrss;
		result.faults = self.ru_minflt + self.ru_majflt;
	}
	return result;
}

/* Two batches of live tasks: the first shows the memory a task needs, the
 * second whether freed task memory is reused without new page faults. */
static void runLive(const cost_implementation_t *implementation, long tasks)
{
	void (*batch)(long) = (implementation->live != NULL) ? implementation->live : implementation->empty;
	const usage_t before = now();
	batch(tasks);
	const usage_t first = now();
	batch(tasks);
	const usage_t second = now();
	/* For example, a peak that grows by 2048 KiB over 10000 tasks prints 2048 * 1024 / 10000 =
	   209.7 bytes per task. */
	printf("live %ld peak_bytes_per_task %.1f faults_per_task_first %.5f faults_per_task_second %.5f\n",
		tasks, (double) (first.peakKiB - before.peakKiB) * 1024.0 / (double) tasks,
		(double) (first.faults - before.faults) / (double) tasks,
		(double) (second.faults - first.faults) / (double) tasks);
}

int cost_main(int argc, char **argv, const cost_implementation_t *implementation)
{
	arguments_t arguments;
	if (parse(argc, argv, &arguments) != 0)
		return usage((argc > 0) ? argv[0] : "cost");
	const char *scenario = arguments.scenario;
	const long tasks = arguments.tasks;
	double checksum = 0.0;

	if (strcmp(scenario, "empty") == 0) {
		if (implementation->empty == NULL)
			return unsupported(scenario);
		implementation->empty(tasks);
	} else if (strcmp(scenario, "chain") == 0) {
		if (implementation->chain == NULL)
			return unsupported(scenario);
		double *value = suite_alloc(COST_STRIDE);
		*value = 0.0;
		implementation->chain(value, tasks);
		checksum = *value;
		suite_free(value);
	} else if (strcmp(scenario, "fan") == 0) {
		if (implementation->fan == NULL)
			return unsupported(scenario);
		/* Rounds up to whole rounds: 17 tasks give (17 + 15) / 16 = 2 rounds. */
		const long rounds = (tasks + COST_FAN_ROUND - 1) / COST_FAN_ROUND;
		const size_t count = (size_t) rounds * COST_FAN_ACCESSES * COST_STRIDE;
		double *values = suite_alloc(count);
		double *slots = suite_alloc(COST_FAN_ROUND);
		memset(values, 0, count * sizeof(double));
		/* Slot 0 stands for the writer, which stores no sum, so it must be zero before the slots
		   are summed. */
		memset(slots, 0, COST_FAN_ROUND * sizeof(double));
		implementation->fan(values, slots, rounds);
		checksum = suite_sum(slots, COST_FAN_ROUND);
		suite_free(slots);
		suite_free(values);
	} else if (strcmp(scenario, "reads") == 0) {
		if (implementation->reads == NULL)
			return unsupported(scenario);
		/* Fresh values are never touched: the tasks only name them. */
		const long step = arguments.fresh ? arguments.accesses : 0;
		/* With 100 tasks of 4 accesses, fresh needs 400 * 8 = 3200 doubles, reused only 4 * 8 =
		   32. */
		const size_t count = (size_t) (arguments.fresh ? tasks * arguments.accesses : arguments.accesses) * COST_STRIDE;
		double *base = suite_alloc(count);
		implementation->reads(base, tasks, arguments.accesses, step);
		suite_free(base);
	} else if (strcmp(scenario, "live") == 0) {
		if (implementation->empty == NULL && implementation->live == NULL)
			return unsupported(scenario);
		runLive(implementation, tasks);
	} else {
		fprintf(stderr, "cost: unknown scenario '%s'\n", scenario);
		return usage(argv[0]);
	}
	printf("done %s %ld %.17g\n", scenario, tasks, checksum);
	fflush(stdout);
	return 0;
}
