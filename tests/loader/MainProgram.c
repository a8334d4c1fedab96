/*
 * An ordinary C program linked with the main-wrapper object: its main runs
 * as the runtime's task "main".  It prints what it received, proves it runs
 * as a task by creating a child and waiting for it, and returns the status
 * named by ENTRY_TEST_STATUS.
 *
 * ENTRY_TEST_PRESET_ERROR=<status>:<text> flags a start-up error from a
 * constructor, before the wrapper runs; ENTRY_TEST_EMPTY_PREFIX=1 sets the
 * report prefix to the empty text, which the configuration cannot express.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <kordo.h>

#include "EntryCommon.h"
#include "LoaderExports.h"

extern char **environ;

static int threadsAtStart;

static void child_body(void *argsBlock, void *deviceEnvironment, kordo_address_translation_entry_t *table)
{
	(void) deviceEnvironment;
	(void) table;
	/* Slow enough that a taskwait that does not wait would see 0. */
	kordo_wait_for(20000);
	**(int **) argsBlock = 42;
}

static kordo_task_implementation_info_t childImplementation = {
	.device_type_id = kordo_host_device,
	.run = child_body,
	.declaration_source = "MainProgram.c:child"
};

static kordo_task_info_t childInfo = {
	.implementation_count = 1,
	.implementations = &childImplementation
};

static kordo_task_invocation_info_t childInvocation = { .invocation_source = "MainProgram.c:main" };

static void report_threads_at_exit(void)
{
	printf("threads-at-exit=%d threads-at-start=%d\n", entry_thread_count(), threadsAtStart);
	fflush(stdout);
}

__attribute__((constructor)) static void entry_program_constructor(void)
{
	threadsAtStart = entry_thread_count();
	atexit(report_threads_at_exit);
	kordo_register_task_info(&childInfo);

	const char *preset = getenv("ENTRY_TEST_PRESET_ERROR");
	if (preset != NULL) {
		_kordo_exit_with_error = atoi(preset);
		const char *colon = strchr(preset, ':');
		snprintf(_kordo_error_text, KORDO_LOADER_ERROR_TEXT_SIZE, "%s", (colon != NULL) ? colon + 1 : "");
	}
	if (getenv("ENTRY_TEST_EMPTY_PREFIX") != NULL) {
		free(_config.report_prefix);
		_config.report_prefix = strdup("");
	}
}

int main(int argc, char **argv, char **envp)
{
	printf("main-ran\n");
	printf("argc=%d\n", argc);
	for (int i = 0; i < argc; i++)
		printf("argv[%d]=%s\n", i, argv[i]);
	printf("argv[argc]-is-null=%d\n", argv[argc] == NULL);
	printf("envp-is-environ=%d\n", envp == environ);
	for (char **variable = envp; *variable != NULL; variable++)
		printf("env=%s\n", *variable);
	printf("on-initial-thread=%d\n", (pid_t) syscall(SYS_gettid) == getpid());
	printf("runtime-path=%s\n", kordo_get_runtime_path());

	int childResult = 0;
	int **argsBlock;
	void *task;
	kordo_create_task(&childInfo, &childInvocation, NULL, sizeof(int *), (void **) &argsBlock, &task, 0, 0);
	*argsBlock = &childResult;
	kordo_submit_task(task);
	kordo_taskwait("MainProgram.c:taskwait");
	printf("child=%d\n", childResult);
	fflush(stdout);

	const char *status = getenv("ENTRY_TEST_STATUS");
	return (status != NULL) ? atoi(status) : 0;
}
