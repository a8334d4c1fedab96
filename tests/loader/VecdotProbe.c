/*
 * Linked into a copy of the sample program: records what the sample hands
 * to the runtime, and forwards every call to the loader.  The program's own
 * definitions come first in the symbol search order, so the sample's calls
 * reach these.  At exit it prints the number of tasks created and each
 * declared access as <kind><symbol>:<bytes>.  VECDOT_PROBE_FINAL=1 makes
 * kordo_in_final answer 1, as in a final main task.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <kordo.h>

/* Written only by the main task, which creates every task and runs every
 * registration callback (at submission, on its own thread); read at exit. */
static int created;
static char accesses[1024];

static void *next(const char *name)
{
	void *function = dlsym(RTLD_NEXT, name);
	if (function == NULL) {
		fprintf(stderr, "probe: no %s after the program\n", name);
		abort();
	}
	return function;
}

static void record(const char *kind, int symbol, long bytes)
{
	size_t used = strlen(accesses);
	snprintf(accesses + used, sizeof(accesses) - used, "%s%s%d:%ld", used > 0 ? " " : "", kind, symbol, bytes);
}

static void report(void)
{
	printf("created=%d accesses=%s\n", created, accesses);
}

__attribute__((constructor)) static void probe_constructor(void)
{
	atexit(report);
}

void kordo_create_task(kordo_task_info_t *task_info, kordo_task_invocation_info_t *task_invocation_info,
	const char *task_label, size_t args_block_size, void **args_block_pointer, void **task_pointer,
	size_t flags, size_t num_deps)
{
	typedef void (*function_t)(kordo_task_info_t *, kordo_task_invocation_info_t *, const char *, size_t, void **, void **, size_t, size_t);
	created++;
	((function_t) next("kordo_create_task"))(task_info, task_invocation_info, task_label, args_block_size,
		args_block_pointer, task_pointer, flags, num_deps);
}

int kordo_in_final(void)
{
	if (getenv("VECDOT_PROBE_FINAL") != NULL)
		return 1;
	return ((int (*)(void)) next("kordo_in_final"))();
}

typedef void (*region1_t)(void *, int, const char *, void *, long, long, long);

void kordo_register_region_read_depinfo1(void *handler, int symbol_index, const char *region_text,
	void *base_address, long dim1size, long dim1start, long dim1end)
{
	record("R", symbol_index, dim1end - dim1start);
	((region1_t) next("kordo_register_region_read_depinfo1"))(handler, symbol_index, region_text, base_address, dim1size, dim1start, dim1end);
}

void kordo_register_region_readwrite_depinfo1(void *handler, int symbol_index, const char *region_text,
	void *base_address, long dim1size, long dim1start, long dim1end)
{
	record("RW", symbol_index, dim1end - dim1start);
	((region1_t) next("kordo_register_region_readwrite_depinfo1"))(handler, symbol_index, region_text, base_address, dim1size, dim1start, dim1end);
}
