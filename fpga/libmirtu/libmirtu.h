/*
 * libmirtu: the FPGA task library.  It reads the bitstream information,
 * maps the hardware runtime's queues, keeps a pool of 1024 task entries
 * with their command buffers, and drives the accelerators: create a task,
 * add its arguments, submit it through the command-in queue, collect it
 * from the command-out queue; read hardware-instrumentation records;
 * allocate and copy FPGA-visible memory through libskarn.
 *
 * One back-end, "hwruntime", one platform, "zynq", and exactly one device.
 *
 * Threads: every function may be called from any thread once mirtuInit has
 * returned.  mirtuInit and mirtuFini are reference counted; a second
 * mirtuInit waits for a first one still running and answers its result.  A
 * task handle is used by one thread at a time from its creation to its
 * submission.  Polls never block: a busy command-out lock answers
 * MIRTU_PENDING.  One reader of an accelerator's instrumentation at a time.
 *
 * Every error detail goes to standard error as "[Mirtu ERROR]: <text>".
 */
#ifndef KORDO_LIBMIRTU_H
#define KORDO_LIBMIRTU_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	MIRTU_SUCCESS = 0,
	/* A task would get more than 30 arguments; an unsupported copy. */
	MIRTU_ENOSYS = 1,
	/* A null pointer, a device index out of range, a handle that is not the
	 * library's, a task without an accelerator, fewer than 2 events. */
	MIRTU_EINVAL = 2,
	/* The task pool is full, or memory could not be had. */
	MIRTU_ENOMEM = 3,
	/* A device file could not be opened, read, mapped or unmapped. */
	MIRTU_EFILE = 4,
	MIRTU_ENOENTRY = 5,
	/* No finished task yet. */
	MIRTU_PENDING = 6,
	/* Hardware instrumentation is not available. */
	MIRTU_ENOAV = 7,
	/* Part of the interface; never returned. */
	MIRTU_ENODEV = 8,
	MIRTU_ERROR = 9
} mirtu_stat;

typedef void *mirtu_task_handle;
typedef void *mirtu_acc_handle;
typedef void *mirtu_mem_handle;
typedef uint64_t mirtu_task_id;
typedef uint64_t mirtu_arg_val;
typedef uint32_t mirtu_arg_id;
typedef uint32_t mirtu_acc_id;
typedef uint8_t mirtu_arg_flags;
/* 40 bits: the kind in bits 32-39, the hash of the device function's name below. */
typedef uint64_t mirtu_acc_type;
typedef unsigned long mirtu_memcpy_handle;

typedef enum { MIRTU_COMPUTE_DISABLE = 0, MIRTU_COMPUTE_ENABLE = 1 } mirtu_comp_flags;
typedef enum { MIRTU_HOST_TO_ACC = 0, MIRTU_ACC_TO_HOST = 1 } mirtu_memcpy_kind;

typedef struct {
	/* The accelerator's number. */
	mirtu_acc_id id;
	/* In kHz. */
	uint32_t freq;
	mirtu_acc_type type;
	/* The type's description; the library's until mirtuFini. */
	const char *description;
} mirtu_acc_info;

#define MIRTU_EVENT_TYPE_BURST_OPEN 0u
#define MIRTU_EVENT_TYPE_BURST_CLOSE 1u
#define MIRTU_EVENT_TYPE_POINT 2u
/* An empty record. */
#define MIRTU_EVENT_TYPE_INVALID 0xFFFFFFFFu

/*
 * One instrumentation record, 24 bytes, little-endian:
 *   bytes 0-3 eventId, 4-7 eventType, 8-15 timestamp (accelerator cycles),
 *   16-23 value.
 */
typedef struct {
	uint32_t eventId;
	uint32_t eventType;
	uint64_t timestamp;
	uint64_t value;
} mirtu_ins_event;

#ifdef __cplusplus
static_assert(sizeof(mirtu_ins_event) == 24, "the record is 24 bytes");
#else
_Static_assert(sizeof(mirtu_ins_event) == 24, "the record is 24 bytes");
#endif

/* A task that an accelerator asks the host to run. */
typedef struct {
	uint64_t address;
	uint8_t flags;
} mirtu_newtask_dep;

typedef struct {
	uint8_t flags;
	uint8_t argIdx;
	void *address;
	size_t size;
} mirtu_newtask_copy;

typedef struct {
	uint64_t taskId;
	uint64_t parentId;
	uint64_t typeInfo;
	size_t numArgs;
	uint64_t *args;
	size_t numDeps;
	mirtu_newtask_dep *deps;
	size_t numCopies;
	mirtu_newtask_copy *copies;
} mirtu_newtask;

/*
 * Life cycle.  mirtuInit leaves nothing open, mapped or allocated when it
 * fails, and prints why.  mirtuFini without a matching mirtuInit answers
 * MIRTU_ERROR and changes nothing.
 */
mirtu_stat mirtuInit(void);
mirtu_stat mirtuFini(void);

/* "zynq", "hwruntime", the device count (1).  MIRTU_EINVAL for a null pointer. */
mirtu_stat mirtuGetPlatform(const char **name);
mirtu_stat mirtuGetBackend(const char **name);
mirtu_stat mirtuGetNumDevices(int *numDevices);

/* MIRTU_EINVAL for a null pointer or a devId not below the device count. */
mirtu_stat mirtuGetNumAccs(int devId, size_t *count);
mirtu_stat mirtuGetAccs(int devId, size_t maxCount, mirtu_acc_handle *array, size_t *count);
/* MIRTU_EINVAL for a null info or a handle that is not an accelerator. */
mirtu_stat mirtuGetAccInfo(mirtu_acc_handle accel, mirtu_acc_info *info);
/* The hardware counter (needs mirtuInitHWIns); libskarn's status converted. */
mirtu_stat mirtuGetAccCurrentTime(mirtu_acc_handle accel, uint64_t *timestamp);

/*
 * Claims a pool entry for a task of id (not 0) on accel (null, or one of
 * the library's accelerators): MIRTU_ENOMEM when all 1024 are in use,
 * MIRTU_EINVAL for a null handle, an id of 0 or a foreign accelerator.
 * The task is reported finished with id.
 */
mirtu_stat mirtuCreateTask(mirtu_task_id id, mirtu_acc_handle accel, mirtu_task_id parent, mirtu_comp_flags compute,
	mirtu_task_handle *handle);
/* The same for a task that the accelerator runs numReps times, period cycles apart. */
mirtu_stat mirtuCreatePeriodicTask(mirtu_task_id id, mirtu_acc_handle accel, mirtu_task_id parent,
	mirtu_comp_flags compute, unsigned numReps, unsigned period, mirtu_task_handle *handle);
/* Frees the entry and sets *handle to null. */
mirtu_stat mirtuDeleteTask(mirtu_task_handle *handle);
/*
 * Append arguments: MIRTU_ENOSYS past 30 (the task unchanged), MIRTU_ENOMEM
 * when the 15th cannot get its larger buffer.  mirtuAddArgs numbers its
 * arguments on from the current count, all with the one flags value.
 */
mirtu_stat mirtuAddArg(mirtu_arg_id id, mirtu_arg_flags flags, mirtu_arg_val value, mirtu_task_handle task);
mirtu_stat mirtuAddArgs(size_t num, mirtu_arg_flags flags, const mirtu_arg_val *values, mirtu_task_handle task);
/*
 * Stores the task's command in its accelerator's command-in queue, waiting
 * while the queue has no room.  MIRTU_EINVAL without an accelerator;
 * MIRTU_ERROR for a command longer than the queue, or when the queue holds
 * a consumed command whose length cannot be right.
 */
mirtu_stat mirtuSubmitTask(mirtu_task_handle task);
/*
 * One finished task, with the handle of its entry and its creation id;
 * MIRTU_PENDING when there is none (or another thread is collecting);
 * MIRTU_ERROR when the hardware reports a task that is not a live entry of
 * the pool (the report is consumed).
 */
mirtu_stat mirtuTryGetFinishedTaskAccel(mirtu_acc_handle accel, mirtu_task_handle *handle, mirtu_task_id *id);
mirtu_stat mirtuTryGetFinishedTaskDev(int devId, mirtu_task_handle *handle, mirtu_task_id *id);
mirtu_stat mirtuTryGetFinishedTask(mirtu_task_handle *handle, mirtu_task_id *id);

/*
 * Tasks that the accelerators ask the host to run.
 *
 * mirtuTryGetNewTask takes one entry of the spawn-out queue and decodes it
 * into *task: a record from an earlier call is resized in place, a null one
 * allocated; the lists point into the record's own block, which the caller
 * frees with free().  MIRTU_PENDING when no entry is ready or the bitstream
 * has no spawn queues; MIRTU_EINVAL for a null task; MIRTU_ENOMEM when the
 * record cannot grow; MIRTU_ERROR for an entry whose counts make it longer
 * than the queue.  On every failure the entry stays queued and *task is
 * unchanged.
 *
 * mirtuNotifyFinishedTask reports to the hardware that the task id, created
 * by the accelerator task parent, has finished: MIRTU_ENOENTRY while the
 * spawn-in queue is full (the report is not written: try again), MIRTU_ERROR
 * without spawn queues.
 */
mirtu_stat mirtuTryGetNewTask(mirtu_newtask **task);
mirtu_stat mirtuNotifyFinishedTask(mirtu_task_id parent, mirtu_task_id id);

/*
 * Hardware instrumentation: nEvents records a ring per accelerator.
 * MIRTU_EINVAL below 2 (or above 2^32 - 1), MIRTU_ENOAV without the feature
 * or the counter device, MIRTU_ENOMEM without the buffer.
 */
mirtu_stat mirtuInitHWIns(size_t nEvents);
mirtu_stat mirtuFiniHWIns(void);
/*
 * Up to maxCount records of accel, stopping at the first empty one and at
 * the ring's end; when fewer than maxCount come back, the next element is
 * marked MIRTU_EVENT_TYPE_INVALID.
 */
mirtu_stat mirtuGetInstrumentData(mirtu_acc_handle accel, mirtu_ins_event *events, size_t maxCount);

/* FPGA-visible memory, through libskarn. */
mirtu_stat mirtuGetMemorySize(int devId, uint32_t *size);
mirtu_stat mirtuMalloc(int devId, size_t len, mirtu_mem_handle *handle);
mirtu_stat mirtuFree(mirtu_mem_handle handle);
mirtu_stat mirtuGetAccAddress(mirtu_mem_handle handle, uint64_t *addr);
mirtu_stat mirtuMemcpy(mirtu_mem_handle handle, size_t offset, size_t len, void *usr, mirtu_memcpy_kind kind);
mirtu_stat mirtuMemcpyAsync(mirtu_mem_handle handle, size_t offset, size_t len, void *usr, mirtu_memcpy_kind kind,
	mirtu_memcpy_handle *cpyHandle);
mirtu_stat mirtuTestCopy(mirtu_memcpy_handle *cpyHandle);
mirtu_stat mirtuSyncCopy(mirtu_memcpy_handle *cpyHandle);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_LIBMIRTU_H */
