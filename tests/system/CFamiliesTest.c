/* The application-level interface and the small families as a C11 program
 * sees them: each header compiles alone and as C, the records are laid out
 * as declared, and the entry points link and answer. */

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <zolt.h>
#include <kordo/cluster.h>
#include <kordo/cpu.h>
#include <kordo/debug.h>
#include <kordo/distributed.h>
#include <kordo/lint.h>
#include <kordo/loop.h>
#include <kordo/polling.h>
#include <kordo.h>

/* The compiler evaluates these checks, so a renumbered status, state or direction, or a moved
   field, stops the build before anything links. Compiled callers carry such values as plain
   integers, which is why the numbers are spelled out. */
_Static_assert(ZOLT_SUCCESS == 0 && ZOLT_ERR_VERSION == 1 && ZOLT_ERR_NOT_INITIALIZED == 2, "status codes");
_Static_assert(ZOLT_ERR_PARAMETER == 3 && ZOLT_ERR_OUT_OF_MEMORY == 4 && ZOLT_ERR_OUTSIDE_TASK == 5, "status codes");
_Static_assert(ZOLT_ERR_UNKNOWN == 6 && ZOLT_ERR_MAX == 7, "status codes");
_Static_assert(ZOLT_VERSION_MAJOR == 1 && ZOLT_VERSION_MINOR == 0, "version 1.0");
_Static_assert(sizeof(zolt_task_handle_t) == sizeof(void *) && sizeof(zolt_task_attr_t) == sizeof(void *), "handles are pointers");
_Static_assert(kordo_invalid_cpu_status == 0 && kordo_uninitialized_cpu == 1 && kordo_enabled_cpu == 2, "CPU states");
_Static_assert(kordo_lent_cpu == 6 && kordo_returned_cpu == 10 && kordo_shutdown_cpu == 12, "CPU states");
/* Offsets are in bytes: 0, 8, 16 and 24 leave eight bytes for each of the first three fields, so
   swapping two of them breaks the build. */
_Static_assert(offsetof(kordo_dist_memcpy_info_t, size) == 0 && offsetof(kordo_dist_memcpy_info_t, sendOffset) == 8, "field order");
_Static_assert(offsetof(kordo_dist_memcpy_info_t, recvOffset) == 16 && offsetof(kordo_dist_memcpy_info_t, devId) == 24, "field order");
_Static_assert(KORDO_DIST_COPY_TO == 0 && KORDO_DIST_COPY_FROM == 1, "copy directions");
_Static_assert(kordo_equpart_distribution == 0 && kordo_block_distribution == 1 && kordo_cyclic_distribution == 2, "distributions");
/* Three size_t words come before chunksize; with 8-byte words its offset is 24. */
_Static_assert(offsetof(kordo_loop_bounds_t, lower_bound) == 0 && offsetof(kordo_loop_bounds_t, chunksize) == 3 * sizeof(size_t), "bounds");

static int failures = 0;

/* A failed check is printed and counted but does not end the program, so one run reports all
   failures. */
static void check(int condition, const char *what)
{
	if (!condition) {
		fprintf(stderr, "failed: %s\n", what);
		failures++;
	}
}

int main(void)
{
	int major = 0, minor = 0;
	uint64_t value = 0;
	/* Both handles start as their own address, which is not null, so the later comparisons with
	   NULL hold only if the calls really store a null. */
	zolt_task_handle_t self = (zolt_task_handle_t) &self;
	zolt_task_attr_t attr = (zolt_task_attr_t) &attr;

	check(strcmp(zolt_error_string(ZOLT_ERR_OUTSIDE_TASK), "Must run within a task") == 0, "error text");
	check(zolt_version_check(ZOLT_VERSION_MAJOR, ZOLT_VERSION_MINOR) == ZOLT_SUCCESS, "version check");
	check(zolt_version_get(&major, &minor) == ZOLT_SUCCESS && major == 1 && minor == 0, "version");
	/* Outside a task this call succeeds with a null handle, whereas the CPU query below answers
	   with an error code. */
	check(zolt_task_self(&self) == ZOLT_SUCCESS && self == NULL, "no task outside tasks");
	check(zolt_attr_create(&attr) == ZOLT_SUCCESS && attr == NULL, "null attributes");
	check(zolt_cpu_logical_id(&value) == ZOLT_ERR_OUTSIDE_TASK, "no CPU outside workers");
	check(kordo_get_num_cluster_nodes() == 1 && kordo_dmalloc(8, kordo_block_distribution, 0, NULL) == NULL, "single node");
	check(kordo_get_current_system_cpu() == 0, "no current CPU");
	kordo_lint_register_alloc(&value, sizeof(value));
	/* The count is the exit status: 0 when all passed and at most 8, one for each check above, so
	   it cannot wrap round to 0. */
	return failures;
}
