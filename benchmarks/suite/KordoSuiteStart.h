#ifndef KORDO_SUITE_START_H
#define KORDO_SUITE_START_H

/*
 * How the runtime's suite program starts: its main function, written as
 * KORDO_SUITE_MAIN, runs as the runtime's first task, as every program of
 * the model does.  Linked with the main-wrapper object (the build defines
 * KORDO_SUITE_MAIN_WRAPPER), that function is the program's main and the
 * wrapper starts it.  Without the object, the stand-in below drives the same
 * start-up sequence through the C interface: API-version check, preinit,
 * main spawned as the task "main", init, a wait for its completion,
 * shutdown.
 */

#ifdef KORDO_SUITE_MAIN_WRAPPER

#define KORDO_SUITE_MAIN main

#else

#include <pthread.h>
#include <stdio.h>

#include <kordo.h>

#define KORDO_SUITE_MAIN kordo_suite_main

int kordo_suite_main(int argc, char **argv);

typedef struct kordo_suite_start_t {
	int argc;
	char **argv;
	int result;
	pthread_mutex_t mutex;
	pthread_cond_t cond;
	int done;
} kordo_suite_start_t;

static void kordo_suite_run_main(void *args)
{
	kordo_suite_start_t *start = (kordo_suite_start_t *) args;
	start->result = kordo_suite_main(start->argc, start->argv);
}

/* Runs once the main task and everything it created have finished. */
static void kordo_suite_main_done(void *args)
{
	kordo_suite_start_t *start = (kordo_suite_start_t *) args;
	pthread_mutex_lock(&start->mutex);
	start->done = 1;
	pthread_cond_signal(&start->cond);
	pthread_mutex_unlock(&start->mutex);
}

int main(int argc, char **argv)
{
	static const kordo_api_versions_t versions = {
		kordo_api_check_api, kordo_major_api, kordo_blocking_api, kordo_bootstrap_api,
		kordo_cluster_api, kordo_config_api, kordo_cuda_device_api, kordo_openacc_device_api,
		kordo_fpga_device_api, kordo_distributed_api, kordo_final_api, kordo_instantiation_api,
		kordo_library_mode_api, kordo_lint_api, kordo_locking_api, kordo_monitoring_api,
		kordo_polling_api, kordo_reductions_api, kordo_task_constraints_api,
		kordo_task_execution_api, kordo_task_info_registration_api, kordo_loop_api,
		kordo_taskwait_api
	};
	kordo_suite_start_t start = {
		argc, argv, 0, PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, 0
	};
	if (kordo_check_api_versions(&versions) != 1) {
		fprintf(stderr, "Error: This executable was compiled for a different version of Kordo.\n");
		return 1;
	}
	kordo_preinit();
	kordo_spawn_function(kordo_suite_run_main, &start, kordo_suite_main_done, &start, "main");
	kordo_init();
	pthread_mutex_lock(&start.mutex);
	while (!start.done)
		pthread_cond_wait(&start.cond, &start.mutex);
	pthread_mutex_unlock(&start.mutex);
	kordo_shutdown();
	return start.result;
}

#endif /* KORDO_SUITE_MAIN_WRAPPER */

#endif /* KORDO_SUITE_START_H */
