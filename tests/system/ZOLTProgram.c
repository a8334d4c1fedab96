/* A C11 program that drives the runtime through the application-level
 * interface alone, once started: a spawned task blocks until another
 * spawned function unblocks it, delays its release on events fulfilled by
 * functions it spawns, pauses, and each completion callback runs once, after
 * the work it waits for.  Exits 0 when every check held. */

#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <sched.h>

#include <kordo/api-check.h>
#include <kordo/bootstrap.h>
#include <zolt.h>

enum { EVENT_FUNCTIONS = 3, ROUNDS = 50 };

static int failures = 0;

#define CHECK(condition)                                                         \
	do {                                                                         \
		if (!(condition)) {                                                      \
			fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
			failures++;                                                          \
		}                                                                        \
	} while (0)

typedef struct {
	zolt_task_handle_t parent;
	atomic_int unblocked;
	atomic_int eventsFulfilled;
	atomic_int helperCallbacks;
	atomic_int parentCallbacks;
	atomic_int fulfilledAtParentCallback;
	atomic_int blockResult;
	atomic_int ranBody;
} round_t;

static void unblocker(void *args)
{
	round_t *round = (round_t *) args;
	atomic_store(&round->unblocked, 1);
	CHECK(zolt_task_unblock(round->parent) == ZOLT_SUCCESS);
}

static void fulfiller(void *args)
{
	round_t *round = (round_t *) args;
	atomic_fetch_add(&round->eventsFulfilled, 1);
	CHECK(zolt_task_events_decrease(round->parent, 1) == ZOLT_SUCCESS);
}

static void helperDone(void *args)
{
	round_t *round = (round_t *) args;
	atomic_fetch_add(&round->helperCallbacks, 1);
}

static void parentBody(void *args)
{
	round_t *round = (round_t *) args;
	zolt_task_handle_t self = NULL;
	CHECK(zolt_task_self(&self) == ZOLT_SUCCESS);
	CHECK(self != NULL);
	round->parent = self;

	/* The unblock may come before the block: the block then returns at once. */
	CHECK(zolt_task_spawn(unblocker, round, helperDone, round, "zolt-unblocker", NULL) == ZOLT_SUCCESS);
	atomic_store(&round->blockResult, zolt_task_block(self));
	CHECK(atomic_load(&round->unblocked) == 1);

	/* The release waits for every event, fulfilled after the body ends. */
	CHECK(zolt_task_events_increase(self, EVENT_FUNCTIONS) == ZOLT_SUCCESS);
	for (int i = 0; i < EVENT_FUNCTIONS; i++)
		CHECK(zolt_task_spawn(fulfiller, round, helperDone, round, "zolt-fulfiller", NULL) == ZOLT_SUCCESS);

	uint64_t actual = 0;
	CHECK(zolt_task_waitfor_ns(1000, &actual) == ZOLT_SUCCESS);
	atomic_store(&round->ranBody, 1);
}

static void parentDone(void *args)
{
	round_t *round = (round_t *) args;
	atomic_store(&round->fulfilledAtParentCallback, atomic_load(&round->eventsFulfilled));
	atomic_fetch_add(&round->parentCallbacks, 1);
}

int main(void)
{
	const kordo_api_versions_t versions = KORDO_API_VERSIONS_INITIALIZER;
	if (kordo_check_api_versions(&versions) != 1)
		return 2;
	kordo_preinit();
	kordo_init();

	/* The main thread is no task. */
	zolt_task_handle_t self = (zolt_task_handle_t) &self;
	CHECK(zolt_task_self(&self) == ZOLT_SUCCESS && self == NULL);
	CHECK(zolt_task_block(self) == ZOLT_ERR_OUTSIDE_TASK);
	uint64_t cpus = 0;
	CHECK(zolt_cpu_count(&cpus) == ZOLT_SUCCESS && cpus >= 1);

	static round_t rounds[ROUNDS];
	for (int r = 0; r < ROUNDS; r++)
		CHECK(zolt_task_spawn(parentBody, &rounds[r], parentDone, &rounds[r], "zolt-parent", NULL) == ZOLT_SUCCESS);
	for (int r = 0; r < ROUNDS; r++) {
		round_t *round = &rounds[r];
		while (atomic_load(&round->parentCallbacks) == 0 || atomic_load(&round->helperCallbacks) < EVENT_FUNCTIONS + 1)
			sched_yield();
	}

	kordo_shutdown();

	for (int r = 0; r < ROUNDS; r++) {
		round_t *round = &rounds[r];
		CHECK(atomic_load(&round->ranBody) == 1);
		CHECK(atomic_load(&round->blockResult) == ZOLT_SUCCESS);
		CHECK(atomic_load(&round->parentCallbacks) == 1);
		CHECK(atomic_load(&round->helperCallbacks) == EVENT_FUNCTIONS + 1);
		CHECK(atomic_load(&round->fulfilledAtParentCallback) == EVENT_FUNCTIONS);
	}
	if (failures == 0)
		printf("zolt program: %d rounds blocked, unblocked, counted events and spawned work\n", ROUNDS);
	return failures == 0 ? 0 : 1;
}
