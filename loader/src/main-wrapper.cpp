// _kordo_loader_main: the program's main run as the runtime's first task.
//
// The initial thread owns the runtime's whole life: it checks the API
// versions, pre-initialises, spawns main as the task "main", finishes the
// start-up and then sleeps on condVar until the main task's completion
// callback signals it.  The callback runs on whichever runtime thread
// disposes of the main task, after main has returned and the report has been
// written.  It sets `signaled` and signals while holding the mutex; the
// waiter tests `signaled` under the same mutex before every wait, so a signal
// given before the wait starts, or a spurious wake-up, loses nothing.  The
// mutex also orders the task's write of returnCode before the initial
// thread's read of it.
#include <cassert>
#include <cstdio>
#include <cstring>
#include <pthread.h>

#include <kordo/api-check.h>
#include <kordo/bootstrap.h>
#include <kordo/runtime-info.h>
#include <kordo/tasks.h>

#include "LoaderExports.h"
#include "intercept-main-common.hpp"

extern "C" const kordo_api_versions_t __user_code_expected_kordo_api_versions;

namespace {

struct main_task_args_block_t {
	int argc;
	char **argv;
	char **envp;
	//! main's result, written by the main task, read after the wait.
	int returnCode;
};

struct condition_variable_t {
	//! Protects `signaled`.
	pthread_mutex_t mutex;
	pthread_cond_t cond;
	//! 1 once the main task has been disposed of.
	int32_t signaled;
};

const char *const versionMismatchText =
	"This executable was compiled for a different version of Kordo. Please recompile and relink it.";

void printReport(const char *prefix)
{
	static const char *const typeWords[] = { "long", "double", "string" };

	// The end is asked again before every entry: the registry may grow
	// while it is walked.
	for (void *it = kordo_runtime_info_begin(); it != kordo_runtime_info_end(); it = kordo_runtime_info_advance(it)) {
		kordo_runtime_info_entry_t entry;
		kordo_runtime_info_get(it, &entry);
		// The type is a 32-bit word that the runtime filled; one of no
		// known kind prints no type column nor value rather than reading
		// past the table.
		const unsigned type = static_cast<unsigned>(entry.type);
		if (prefix[0] != '\0')
			printf("%s\t", prefix);
		if (type < 3)
			printf("%s\t", typeWords[type]);
		printf("%s\t", entry.name);
		switch (entry.type) {
			case kordo_integer_runtime_info_entry:
				printf("%li\t", entry.integer);
				break;
			case kordo_real_runtime_info_entry:
				printf("%f\t", entry.real);
				break;
			case kordo_text_runtime_info_entry:
				printf("%s\t", entry.text);
				break;
		}
		printf("%s\t%s\n", entry.units, entry.description);
	}
}

void main_task_wrapper(void *argsBlock)
{
	main_task_args_block_t *realArgsBlock = static_cast<main_task_args_block_t *>(argsBlock);
	assert(_kordo_loader_wrapped_main != NULL);
	assert(realArgsBlock != NULL);

	realArgsBlock->returnCode = _kordo_loader_wrapped_main(realArgsBlock->argc, realArgsBlock->argv, realArgsBlock->envp);

	if (_config.report_prefix != nullptr)
		printReport(_config.report_prefix);
}

void main_completion_callback(void *args)
{
	condition_variable_t *condVar = static_cast<condition_variable_t *>(args);
	assert(condVar != NULL);
	pthread_mutex_lock(&condVar->mutex);
	condVar->signaled = 1;
	pthread_cond_signal(&condVar->cond);
	pthread_mutex_unlock(&condVar->mutex);
}

} // namespace

extern "C" int _kordo_loader_main(int argc, char **argv, char **envp)
{
	if (_kordo_exit_with_error) {
		fprintf(stderr, "Error: %s\n", _kordo_error_text);
		return _kordo_exit_with_error;
	}

	if (kordo_check_api_versions(&__user_code_expected_kordo_api_versions) != 1) {
		snprintf(_kordo_error_text, KORDO_LOADER_ERROR_TEXT_SIZE, "%s", versionMismatchText);
		_kordo_exit_with_error = 1;
		fprintf(stderr, "Error: %s\n", _kordo_error_text);
		return 1;
	}

	kordo_preinit();
	if (_kordo_exit_with_error) {
		fprintf(stderr, "Error: %s\n", _kordo_error_text);
		return _kordo_exit_with_error;
	}

	// All-zero bytes are the default mutex and condition of the C library.
	condition_variable_t condVar;
	memset(&condVar, 0, sizeof(condVar));
	main_task_args_block_t realArgsBlock = { argc, argv, envp, 0 };

	if (kordo_can_run_main())
		kordo_spawn_function(main_task_wrapper, &realArgsBlock, main_completion_callback, &condVar, "main");
	else
		kordo_register_completion_callback(main_completion_callback, &condVar);

	if (_kordo_exit_with_error)
		return _kordo_exit_with_error;

	kordo_init();

	pthread_mutex_lock(&condVar.mutex);
	while (condVar.signaled == 0)
		pthread_cond_wait(&condVar.cond, &condVar.mutex);
	pthread_mutex_unlock(&condVar.mutex);

	kordo_shutdown();

	return realArgsBlock.returnCode;
}
