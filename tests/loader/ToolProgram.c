/*
 * A tool that starts the runtime in library mode: it stays on its own
 * thread, runs a spawned function through the runtime and shuts the runtime
 * down itself.  ENTRY_TEST_INSTRUMENT=<word> stands for a configured
 * instrumentation word that no variant of this build has (the variant is
 * already chosen when the tool's constructors run).
 */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <kordo.h>

#include "EntryCommon.h"
#include "LoaderExports.h"

static pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
static int done;
static int functionRan;

static void spawned(void *args)
{
	*(int *) args = 1;
}

static void completed(void *args)
{
	(void) args;
	pthread_mutex_lock(&mutex);
	done = 1;
	pthread_cond_signal(&cond);
	pthread_mutex_unlock(&mutex);
}

int main(void)
{
	const int threadsAtStart = entry_thread_count();
	const char *instrument = getenv("ENTRY_TEST_INSTRUMENT");
	if (instrument != NULL) {
		free(_config.instrument);
		_config.instrument = strdup(instrument);
	}

	const char *error = kordo_library_mode_init();
	if (error != NULL) {
		printf("init-error=%s\n", error);
		printf("error-is-loader-text=%d\n", error == _kordo_error_text);
		printf("exit-with-error=%d\n", _kordo_exit_with_error);
		printf("threads=%d threads-at-start=%d\n", entry_thread_count(), threadsAtStart);
		return 2;
	}
	printf("init=ok\n");
	printf("on-initial-thread=%d\n", (pid_t) syscall(SYS_gettid) == getpid());

	kordo_spawn_function(spawned, &functionRan, completed, NULL, "tool function");
	pthread_mutex_lock(&mutex);
	while (!done)
		pthread_cond_wait(&cond, &mutex);
	pthread_mutex_unlock(&mutex);
	printf("function-ran=%d\n", functionRan);

	kordo_shutdown();
	printf("threads-after-shutdown=%d threads-at-start=%d\n", entry_thread_count(), threadsAtStart);
	return 0;
}
