/*
 * The hardware runtime's rings: the entry formats that the task library
 * writes and reads, and that the simulated board's hardware model plays the
 * other side of.  Every ring is an array of little-endian 64-bit words; the
 * command rings hold one subqueue of L words per accelerator (accelerator a
 * owns words a*L .. a*L+L-1), and an entry of several words wraps around the
 * end of its subqueue.
 *
 * Every header word:
 *
 *    byte 7    6    5    4    3    2    1    0
 *   +-----+---------------------------------+------+
 *   |valid|  arguments or counts (1..6)     | code |
 *   +-----+---------------------------------+------+
 *
 * valid: 0x00 empty or consumed, 0x40 reserved by a host writer, 0x80
 * complete and owned by the reader.
 *
 * Command in, code 1 (execute) and 5 (periodic), n arguments (0..30):
 *   word 0   code | n << 8 | compute << 32 | valid << 56
 *   word 1   taskID: the host's task entry address, zero-extended
 *   word 2   parentID: low 32 bits of the parent id
 *   word 3   (code 5 only) numReps in bytes 0-3, period in bytes 4-7
 *   then per argument: flags in byte 0, id in bytes 4-7; the 64-bit value
 * Code 2 (instrumentation set-up): word 0 carries the ring's record count
 * in bytes 1-4; word 1 the ring's 64-bit DMA address.
 *
 * Command out: word 0 a header of which only the valid byte counts; word 1
 * the taskID of the finished command.
 *
 * Spawn out (written by an accelerator), 4 + numArgs + numDeps +
 * 2 * numCopies words:
 *   word 0   numArgs << 8 | numDeps << 16 | numCopies << 24 | valid << 56
 *   word 1   taskID, word 2 parentID, word 3 typeInfo (40 bits)
 *   then per dependence: address in bits 0-55, flags in byte 7
 *   then per copy: the FPGA address (the host uses its low 32 bits); flags
 *   in byte 0 (bit 0 copy in, bit 1 copy out), argIdx in byte 1, size in
 *   bytes 4-7
 *   then the arguments, one word each
 * Spawn in (written by the host), 3 words: a header of which only the valid
 * byte counts, taskID, parentID.
 *
 * Instrumentation record, 24 bytes in host DMA memory: eventId (u32),
 * eventType (u32; 0xFFFFFFFF an empty slot), timestamp (u64), value (u64).
 */
#ifndef KORDO_FPGA_HWQUEUES_H
#define KORDO_FPGA_HWQUEUES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HWQ_VALID_EMPTY 0x00u
#define HWQ_VALID_RESERVED 0x40u
#define HWQ_VALID_COMPLETE 0x80u
/* Byte 7 of a header, the valid byte (the words are little-endian). */
#define HWQ_VALID_BYTE 7

#define HWQ_CMD_EXEC_TASK 1u
#define HWQ_CMD_SETUP_HW_INS 2u
#define HWQ_CMD_TWO_WORDS 3u
#define HWQ_CMD_PERI_TASK 5u

#define HWQ_MAX_ARGS 30u
/* The longest command: a periodic one with every argument. */
#define HWQ_MAX_CMD_WORDS (4u + 2u * HWQ_MAX_ARGS)
#define HWQ_CMD_OUT_WORDS 2u

#define HWQ_EVENT_BURST_OPEN 0u
#define HWQ_EVENT_BURST_CLOSE 1u
#define HWQ_EVENT_POINT 2u
#define HWQ_EVENT_TYPE_INVALID 0xFFFFFFFFu

#define HWQ_SPAWN_OUT_HEADER_WORDS 4u
#define HWQ_SPAWN_IN_WORDS 3u
#define HWQ_COPY_IN 0x1u
#define HWQ_COPY_OUT 0x2u

typedef struct {
	uint8_t commandCode;
	uint8_t commandArgs[6];
	uint8_t valid;
} cmd_header_t;

/* Word 0 of an execute or periodic command. */
typedef struct {
	uint8_t commandCode;
	uint8_t numArgs;
	uint8_t unused0[2];
	uint8_t compute;
	uint8_t zero;
	uint8_t unused1;
	uint8_t valid;
} cmd_exec_task_header_t;

typedef struct {
	cmd_exec_task_header_t header;
	uint64_t taskID;
	uint64_t parentID;
} cmd_exec_task_t;

typedef struct {
	cmd_exec_task_header_t header;
	uint64_t taskID;
	uint64_t parentID;
	uint32_t numReps;
	uint32_t period;
} cmd_peri_task_header_t;

typedef struct {
	uint8_t flags;
	uint8_t padding[3];
	uint32_t id;
	uint64_t value;
} cmd_exec_task_arg_t;

typedef struct {
	uint8_t commandCode;
	uint8_t numEvents[4];
	uint8_t unused[2];
	uint8_t valid;
	uint64_t bufferAddr;
} cmd_setup_hw_ins_t;

typedef struct {
	uint8_t unused[7];
	uint8_t valid;
	uint64_t taskID;
} cmd_out_entry_t;

typedef struct {
	uint32_t eventId;
	uint32_t eventType;
	uint64_t timestamp;
	uint64_t value;
} hwq_ins_event_t;

#ifdef __cplusplus
#define HWQ_STATIC_ASSERT static_assert
#else
#define HWQ_STATIC_ASSERT _Static_assert
#endif
HWQ_STATIC_ASSERT(sizeof(cmd_header_t) == 8, "a header is one word");
HWQ_STATIC_ASSERT(offsetof(cmd_header_t, valid) == HWQ_VALID_BYTE, "valid is byte 7");
HWQ_STATIC_ASSERT(sizeof(cmd_exec_task_header_t) == 8, "an execute header is one word");
HWQ_STATIC_ASSERT(offsetof(cmd_exec_task_header_t, numArgs) == 1, "argument count in byte 1");
HWQ_STATIC_ASSERT(offsetof(cmd_exec_task_header_t, compute) == 4, "compute flag in byte 4");
HWQ_STATIC_ASSERT(offsetof(cmd_exec_task_header_t, valid) == HWQ_VALID_BYTE, "valid is byte 7");
HWQ_STATIC_ASSERT(sizeof(cmd_exec_task_t) == 24, "an execute command is three words before its arguments");
HWQ_STATIC_ASSERT(offsetof(cmd_exec_task_t, taskID) == 8 && offsetof(cmd_exec_task_t, parentID) == 16,
	"taskID word 1, parentID word 2");
HWQ_STATIC_ASSERT(sizeof(cmd_peri_task_header_t) == 32, "a periodic command is four words before its arguments");
HWQ_STATIC_ASSERT(offsetof(cmd_peri_task_header_t, numReps) == 24 && offsetof(cmd_peri_task_header_t, period) == 28,
	"numReps and period in word 3");
HWQ_STATIC_ASSERT(sizeof(cmd_exec_task_arg_t) == 16, "an argument is two words");
HWQ_STATIC_ASSERT(offsetof(cmd_exec_task_arg_t, id) == 4 && offsetof(cmd_exec_task_arg_t, value) == 8,
	"argument id in bytes 4-7, value in the next word");
HWQ_STATIC_ASSERT(sizeof(cmd_setup_hw_ins_t) == 16 && offsetof(cmd_setup_hw_ins_t, numEvents) == 1
	&& offsetof(cmd_setup_hw_ins_t, bufferAddr) == 8, "the set-up command is two words");
HWQ_STATIC_ASSERT(sizeof(cmd_out_entry_t) == 16 && offsetof(cmd_out_entry_t, valid) == HWQ_VALID_BYTE
	&& offsetof(cmd_out_entry_t, taskID) == 8, "a command-out entry is two words");
HWQ_STATIC_ASSERT(sizeof(hwq_ins_event_t) == 24 && offsetof(hwq_ins_event_t, eventType) == 4
	&& offsetof(hwq_ins_event_t, timestamp) == 8 && offsetof(hwq_ins_event_t, value) == 16,
	"an instrumentation record is 24 bytes");

/* Fields of a header word, as a little-endian 64-bit value. */
static inline uint8_t hwqHeaderCode(uint64_t header)
{
	return (uint8_t)header;
}

static inline uint8_t hwqHeaderValid(uint64_t header)
{
	return (uint8_t)(header >> 56);
}

/* The length in words of the command a header starts; 0 for an unknown code. */
static inline uint32_t hwqCmdLength(uint64_t header)
{
	const uint32_t n = (uint8_t)(header >> 8);
	switch (hwqHeaderCode(header)) {
	case HWQ_CMD_EXEC_TASK:
		return 3u + 2u * n;
	case HWQ_CMD_SETUP_HW_INS:
	case HWQ_CMD_TWO_WORDS:
		return 2u;
	case HWQ_CMD_PERI_TASK:
		return 4u + 2u * n;
	default:
		return 0u;
	}
}

/* The length in words of the spawn-out entry a header starts: at most
 * 4 + 255 + 255 + 2 * 255 = 1024. */
static inline uint32_t hwqSpawnOutLength(uint64_t header)
{
	const uint32_t args = (uint8_t)(header >> 8), deps = (uint8_t)(header >> 16), copies = (uint8_t)(header >> 24);
	return HWQ_SPAWN_OUT_HEADER_WORDS + args + deps + 2u * copies;
}

#ifdef __cplusplus
}
#endif

#endif /* KORDO_FPGA_HWQUEUES_H */
