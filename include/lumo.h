/*
 * liblumo: per-thread binary event streams and JSON metadata in a trace
 * directory.
 *
 * Trace tree (paths are at most 4095 characters):
 *
 *   <root>/loom.<loom>/proc.<pid>/thread.<tid>/stream.obs   event stream
 *   <root>/loom.<loom>/proc.<pid>/thread.<tid>/stream.json  metadata
 *
 * <root> is $LUMO_TRACEDIR, else "lumo".  With $LUMO_TMPDIR set, threads write
 * below that directory and their files are moved under <root> when they end.
 * Both are read with secure_getenv: a set-user-id or set-group-id program
 * ignores them and traces below "lumo" in its working directory.  A root may
 * be a symbolic link; the directories and files made below it never are
 * reached through one (a link in their place is refused).
 *
 * Stream file, all numbers little-endian (the writer's byte order):
 *
 *   offset 0   "lumo"                  lumo_stream_header.magic
 *   offset 4   uint32 version = 1      lumo_stream_header.version
 *   offset 8   event records, back to back, no padding, no trailer
 *
 * Event record (12-byte header, then the payload):
 *
 *    0      1       2          3       4                     12
 *   +------+-------+----------+-------+---------------------+-----------+
 *   |flags | model | category | value | clock (uint64, ns)  | payload   |
 *   +------+-------+----------+-------+---------------------+-----------+
 *
 *   flags bits 0-3: payload size minus one (0: no payload), so a normal
 *   payload is 0 or 2..16 bytes; bit 4: jumbo, whose payload is a uint32 size
 *   s followed by s bytes (flags 0x13, record 16 + s bytes, below 2 MiB).
 *
 * Errors: no function returns an error code.  Each failure writes one line
 * "LEVEL: function: message" to standard error, after one "ERROR" line from
 * each inner level that found the cause, if any; "FATAL" lines abort the
 * process, "ERROR" and "WARN" lines return.  A null pointer argument is a
 * FATAL refusal ("... is NULL"), except where a function says otherwise.
 *
 * Threads: every operation acts on the calling thread's own buffer, stream
 * and metadata, except lumo_proc_init and lumo_proc_fini, which change the
 * process state.  No operation takes a lock.
 */
#ifndef LUMO_H
#define LUMO_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LUMO_STREAM_MAGIC "lumo"
#define LUMO_STREAM_VERSION 1
#define LUMO_METADATA_VERSION 3
#define LUMO_LIB_VERSION "1.13.0"
#define LUMO_GIT_COMMIT "unknown"
#define LUMO_MODEL_VERSION "1.1.0"

/* Longest loom name plus its terminator. */
#define LUMO_MAX_HOSTNAME 512
/* Size of each thread's event buffer: 2 MiB. */
#define LUMO_MAX_EV_BUF (2 * 1024 * 1024)
/* Largest normal payload. */
#define LUMO_MAX_PAYLOAD 16

/* Bits of the flags byte. */
#define LUMO_EV_NIBBLE_MASK 0x0f
#define LUMO_EV_JUMBO 0x10

/* Flags of lumo_mark_type: values of the mark are pushed and popped. */
#define LUMO_MARK_STACK 1L

#if defined(__GNUC__)
#define LUMO_PACKED __attribute__((packed))
#else
#error "liblumo needs packed structures"
#endif

typedef struct lumo_stream_header {
	char magic[4];
	uint32_t version;
} lumo_stream_header;

typedef struct LUMO_PACKED lumo_ev_header {
	uint8_t flags;
	uint8_t model;
	uint8_t category;
	uint8_t value;
	uint64_t clock;
} lumo_ev_header;

typedef struct LUMO_PACKED lumo_jumbo_payload {
	uint32_t size;
	/* Start of the data; the data itself is passed to lumo_ev_jumbo_emit. */
	uint8_t data[LUMO_MAX_PAYLOAD - sizeof(uint32_t)];
} lumo_jumbo_payload;

typedef union LUMO_PACKED lumo_ev_payload {
	int8_t i8[16];
	int16_t i16[8];
	int32_t i32[4];
	int64_t i64[2];
	uint8_t u8[16];
	uint16_t u16[8];
	uint32_t u32[4];
	uint64_t u64[2];
	lumo_jumbo_payload jumbo;
} lumo_ev_payload;

/*
 * An event as callers build it on their stack, starting from all zeros; its
 * first lumo_ev_size() bytes are the on-disk record.
 */
typedef struct LUMO_PACKED lumo_ev {
	lumo_ev_header header;
	lumo_ev_payload payload;
} lumo_ev;

#ifdef __cplusplus
#define LUMO_STATIC_ASSERT static_assert
#else
#define LUMO_STATIC_ASSERT _Static_assert
#endif
LUMO_STATIC_ASSERT(sizeof(lumo_stream_header) == 8, "stream header is 8 bytes");
LUMO_STATIC_ASSERT(sizeof(lumo_ev_header) == 12, "event header is 12 bytes");
LUMO_STATIC_ASSERT(offsetof(lumo_ev_header, clock) == 4, "clock at byte 4");
LUMO_STATIC_ASSERT(sizeof(lumo_ev_payload) == 16, "payload is 16 bytes");
LUMO_STATIC_ASSERT(sizeof(lumo_ev) == 28, "event record is 28 bytes");
LUMO_STATIC_ASSERT(offsetof(lumo_ev, payload) == 12, "payload at byte 12");

/* ---- Event encoding (any thread, no initialisation needed) ---- */

/* Stores the clock (nanoseconds) in bytes 4 to 11 of ev. */
void lumo_ev_set_clock(lumo_ev *ev, uint64_t clock);

/* Returns the clock stored in ev. */
uint64_t lumo_ev_get_clock(const lumo_ev *ev);

/* Copies the three characters model, category, value from mcv (which must
 * point to at least three characters) into bytes 1 to 3 of ev. */
void lumo_ev_set_mcv(lumo_ev *ev, const char *mcv);

/* Returns the payload size in bytes: for a jumbo event its stored size plus
 * 4, else 0 when the low nibble is 0, else nibble + 1. */
size_t lumo_payload_size(const lumo_ev *ev);

/* Appends size bytes from buf to the normal payload of ev.  Aborts when ev is
 * jumbo, when size < 2, or when the payload would pass 16 bytes. */
void lumo_payload_add(lumo_ev *ev, const uint8_t *buf, int size);

/* Returns 12 + lumo_payload_size(ev). */
size_t lumo_ev_size(const lumo_ev *ev);

/* ---- Process and threads ---- */

/* Sets *version to LUMO_LIB_VERSION and *commit to LUMO_GIT_COMMIT (static
 * texts). */
void lumo_version_get(const char **version, const char **commit);

/*
 * Initialises the process once: keeps the application id, loom name (at most
 * 511 characters) and process id, and creates the process directory, which
 * must not exist yet.  The loom name is one path component: not empty, no
 * '/', neither "." nor "..".  Aborts on a second call, a loom name that is
 * long or not one component, or a directory that cannot be created.  Any
 * thread; call it once, before every other thread operation.
 */
void lumo_proc_init(int app, const char *loom, int pid);

/* Ends the process (after its threads have ended); in temporary-directory
 * mode removes the empty temporary tree.  Aborts when the process is not
 * ready.  Any thread, once. */
void lumo_proc_fini(void);

/*
 * Initialises the calling thread: allocates its 2 MiB buffer, creates its
 * directory, its stream (with the header already written) and its metadata.
 * A thread already initialised gets a warning and nothing changes.  Aborts
 * when the thread has ended, tid is 0, the process is not ready, or a file
 * cannot be created (a stream of the same tid that already exists included).
 */
void lumo_thread_init(pid_t tid);

/* Ends the calling thread: stores the final metadata and closes the stream.
 * The buffer is released unwritten: call lumo_flush first.  Aborts when the
 * thread is not initialised or has already ended. */
void lumo_thread_free(void);

/* Non-zero between lumo_thread_init and lumo_thread_free of this thread. */
int lumo_thread_isready(void);

/* Nanoseconds of the process clock (CLOCK_MONOTONIC).  Any thread. */
uint64_t lumo_clock_now(void);

/*
 * Appends a normal event to the calling thread's buffer (the whole 28-byte
 * record is read).  When it does not fit, the buffer is written first and an
 * "OF[" / "OF]" pair follows the event.  Aborts when the thread is not
 * initialised or ev is jumbo.
 */
void lumo_ev_emit(const lumo_ev *ev);

/*
 * Appends a jumbo event: sets ev's payload to the 4-byte size and its jumbo
 * bit, then copies ev and the size bytes of data (which may be null when size
 * is 0).  Aborts when the thread is not initialised, ev already has a
 * payload, or 16 + size >= 2 MiB.  A write it causes is followed by an "OF["
 * / "OF]" pair.
 */
void lumo_ev_jumbo_emit(lumo_ev *ev, const uint8_t *data, uint32_t size);

/* Writes the calling thread's buffer to its stream and appends an "OF[" /
 * "OF]" pair.  Aborts when the thread or the process is not ready, or the
 * write fails. */
void lumo_flush(void);

/* Declares a CPU (logical index in the loom, system id) in the calling
 * thread's metadata, stored when the thread ends. */
void lumo_add_cpu(int index, int phyid);

/* Declares the process rank in the calling thread's metadata, stored when the
 * thread ends. */
void lumo_proc_set_rank(int rank, int nranks);

/* ---- Version, models, attributes, marks (calling thread's metadata) ---- */

/* Aborts unless the version text the caller was built against (normally
 * LUMO_LIB_VERSION) has this library's major and a minor not above its
 * own. */
void lumo_version_check_str(const char *version);

/* Sets "lumo.require.<model>" to version: the thread emits that model's
 * events. */
void lumo_thread_require(const char *model, const char *version);

/*
 * Attributes by dotted key ("a.b.c" is member c of object b of object a;
 * setters create missing objects).  Every call aborts when the thread is not
 * initialised or has ended; getters abort on a missing key or a value of
 * another kind.  Setters take keys of at most 128 parts, and
 * lumo_attr_set_json texts nested at most 128 levels ("[]" is one).  Changes
 * reach "stream.json" at lumo_attr_flush and at thread end.
 */
int lumo_attr_has(const char *key);
void lumo_attr_set_double(const char *key, double value);
double lumo_attr_get_double(const char *key);
void lumo_attr_set_boolean(const char *key, int value);
int lumo_attr_get_boolean(const char *key);
void lumo_attr_set_str(const char *key, const char *value);
/* The text belongs to the metadata and is valid until the value changes. */
const char *lumo_attr_get_str(const char *key);
void lumo_attr_set_json(const char *key, const char *json);
/* Compact JSON text allocated with malloc: the caller frees it. */
char *lumo_attr_get_json(const char *key);
/* Stores "stream.json" now. */
void lumo_attr_flush(void);

/* Declares mark type 0..99 with a title; LUMO_MARK_STACK in flags makes its
 * values a stack, else each value replaces the last. */
void lumo_mark_type(int32_t type, long flags, const char *title);
/* Names value (> 0) of a declared mark type. */
void lumo_mark_label(int32_t type, int64_t value, const char *label);
/* Emit "OM[", "OM]" and "OM=" with payload {int64 value, int32 type} at the
 * current clock; value 0 aborts. */
void lumo_mark_push(int32_t type, int64_t value);
void lumo_mark_pop(int32_t type, int64_t value);
void lumo_mark_set(int32_t type, int64_t value);

#ifdef __cplusplus
}
#endif

#endif /* LUMO_H */
