/*
 * A traced program written in C against <lumo.h>: the main thread and eight
 * workers each write one stream of a known sequence, which
 * TracedProgramTest reads back event for event.
 *
 * Worker w emits, for seq in [0, EVENTS): event "Dw" + ('0' + seq % 10)
 * carrying (uint32 w, uint32 seq) and, every 1000th event, a jumbo "DJ*" of
 * seq % 50 bytes of value w, framed by a push and pop of mark 1 with value
 * seq + 1.  Enough events to fill the buffer several times.
 */
#define _GNU_SOURCE
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <lumo.h>

_Static_assert(sizeof(lumo_ev) == 28, "the C view of lumo_ev is 28 bytes");
_Static_assert(offsetof(lumo_ev, payload) == 12, "payload at byte 12 in C");
_Static_assert(offsetof(lumo_ev_header, clock) == 4, "clock at byte 4 in C");

#define WORKERS 8
#define EVENTS 300000

static pthread_barrier_t started;

static void emit_pair(const char *mcv, uint32_t a, uint32_t b)
{
	lumo_ev ev;
	memset(&ev, 0, sizeof(ev));
	lumo_ev_set_mcv(&ev, mcv);
	lumo_ev_set_clock(&ev, lumo_clock_now());
	lumo_payload_add(&ev, (const uint8_t *) &a, sizeof(a));
	lumo_payload_add(&ev, (const uint8_t *) &b, sizeof(b));
	lumo_ev_emit(&ev);
}

static void *worker(void *argument)
{
	uint32_t w = (uint32_t) (uintptr_t) argument;
	/* All workers are alive at once, so their thread ids differ. */
	lumo_thread_init((pid_t) syscall(SYS_gettid));
	pthread_barrier_wait(&started);
	lumo_thread_require("demo", "1.0.0");
	lumo_attr_set_double("demo.worker", w);
	lumo_mark_type(1, LUMO_MARK_STACK, "Chunk");

	uint8_t data[64];
	memset(data, (int) w, sizeof(data));
	for (uint32_t seq = 0; seq < EVENTS; seq++) {
		char mcv[4] = {'D', (char) ('a' + w), (char) ('0' + seq % 10), 0};
		emit_pair(mcv, w, seq);
		if (seq % 1000 == 0) {
			lumo_mark_push(1, (int64_t) seq + 1);
			lumo_ev ev;
			memset(&ev, 0, sizeof(ev));
			lumo_ev_set_mcv(&ev, "DJ*");
			lumo_ev_set_clock(&ev, lumo_clock_now());
			lumo_ev_jumbo_emit(&ev, data, seq % 50);
			lumo_mark_pop(1, (int64_t) seq + 1);
		}
	}
	lumo_flush();
	lumo_thread_free();
	return NULL;
}

int main(void)
{
	lumo_version_check_str(LUMO_LIB_VERSION);
	lumo_proc_init(1, "cprog", (int) getpid());
	lumo_thread_init(getpid());
	for (int cpu = 0; cpu < WORKERS; cpu++)
		lumo_add_cpu(cpu, cpu);
	lumo_proc_set_rank(0, 1);
	lumo_attr_set_str("demo.role", "main");

	pthread_barrier_init(&started, NULL, WORKERS);
	pthread_t threads[WORKERS];
	for (uintptr_t w = 0; w < WORKERS; w++) {
		if (pthread_create(&threads[w], NULL, worker, (void *) w) != 0) {
			fprintf(stderr, "pthread_create failed\n");
			return 1;
		}
	}
	for (int w = 0; w < WORKERS; w++)
		pthread_join(threads[w], NULL);

	emit_pair("Dz!", WORKERS, 0);
	lumo_flush();
	lumo_thread_free();
	lumo_proc_fini();
	printf("%d\n", (int) getpid());
	return 0;
}
