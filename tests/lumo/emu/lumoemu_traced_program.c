/*
 * A program traced with liblumo alone for lumoemu: the main thread and
 * seven workers, each on its own CPU (the main thread declares them), emit
 * their life cycle ("OHx", "OHp", "OHr", "OHe") and push and pop values of
 * a mark type they all declare.
 */
#define _GNU_SOURCE
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <lumo.h>

#define THREADS 8
#define STEPS 1000

static pthread_barrier_t started;

static void emit_life(const char *mcv, int32_t cpu, int32_t tid)
{
	lumo_ev ev;
	memset(&ev, 0, sizeof(ev));
	lumo_ev_set_mcv(&ev, mcv);
	lumo_ev_set_clock(&ev, lumo_clock_now());
	if (mcv[2] == 'x') {
		uint64_t tag = 0;
		lumo_payload_add(&ev, (const uint8_t *) &cpu, sizeof(cpu));
		lumo_payload_add(&ev, (const uint8_t *) &tid, sizeof(tid));
		lumo_payload_add(&ev, (const uint8_t *) &tag, sizeof(tag));
	}
	lumo_ev_emit(&ev);
}

static void run_thread(int32_t cpu)
{
	int32_t tid = (int32_t) syscall(SYS_gettid);
	lumo_mark_type(1, LUMO_MARK_STACK, "Step");
	lumo_mark_label(1, 1, "outer");
	lumo_mark_label(1, 2, "inner");
	emit_life("OHx", cpu, tid);
	for (int step = 0; step < STEPS; step++) {
		lumo_mark_push(1, 1);
		lumo_mark_push(1, 2);
		lumo_mark_pop(1, 2);
		lumo_mark_pop(1, 1);
		if (step % 100 == 0) {
			emit_life("OHp", cpu, tid);
			emit_life("OHr", cpu, tid);
		}
	}
	emit_life("OHe", cpu, tid);
}

static void *worker(void *argument)
{
	int32_t cpu = (int32_t) (intptr_t) argument;
	/* All threads are alive at once, so their thread ids differ. */
	lumo_thread_init((pid_t) syscall(SYS_gettid));
	pthread_barrier_wait(&started);
	run_thread(cpu);
	lumo_flush();
	lumo_thread_free();
	return NULL;
}

int main(void)
{
	lumo_version_check_str(LUMO_LIB_VERSION);
	lumo_proc_init(1, "emuhost", (int) getpid());
	lumo_thread_init(getpid());
	for (int cpu = 0; cpu < THREADS; cpu++)
		lumo_add_cpu(cpu, cpu);

	pthread_barrier_init(&started, NULL, THREADS - 1);
	pthread_t threads[THREADS - 1];
	for (intptr_t w = 0; w < THREADS - 1; w++) {
		if (pthread_create(&threads[w], NULL, worker, (void *) (w + 1)) != 0) {
			fprintf(stderr, "pthread_create failed\n");
			return 1;
		}
	}
	run_thread(0);
	for (int w = 0; w < THREADS - 1; w++)
		pthread_join(threads[w], NULL);
	lumo_flush();
	lumo_thread_free();
	lumo_proc_fini();
	return 0;
}
