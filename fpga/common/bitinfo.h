/*
 * The bitstream-information block: the one decoder of it, shared by the FPGA
 * task library and the reader brelva.
 *
 * The block is 4096 bytes, 1024 little-endian 32-bit words (word n at byte
 * 4n); a 64-bit address is two words, low word first.  Words 0 to 34 are a
 * fixed header; the type table and the three texts lie further on, where
 * their descriptors point:
 *
 *   descriptor word (29 types, 30 kvg call, 31 hwr VLNV, 32 notes)
 *    31              16 15               0
 *   +------------------+------------------+
 *   | word offset      | size in bytes    |
 *   +------------------+------------------+
 *
 * A text has exactly `size` bytes and no terminator in the block.  The type
 * table holds size / 44 entries of 11 words:
 *
 *   word 0: bits 0-15 count, bits 16-31 type bits 0-15
 *   word 1: bits 0-23 type bits 16-39, bits 24-31 frequency bits 0-7
 *   word 2: bits 0-15 frequency bits 8-23 (kHz), bits 16-31 unused
 *   words 3-10: description, four characters a word, lowest byte first,
 *               ended by a zero byte when shorter than 32
 *
 * A descriptor whose offset and size reach beyond the block is invalid, and
 * nothing is ever copied through it; a size of 0 is valid wherever it points.
 *
 * Threads: every function may be called from any thread; none keeps state.
 * The block is the caller's, at least 4096 bytes, and 4-byte aligned.
 */
#ifndef KORDO_FPGA_BITINFO_H
#define KORDO_FPGA_BITINFO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BITINFO_SIZE 4096
#define BITINFO_WORDS (BITINFO_SIZE / 4)
/* Block format versions that the readers accept: this one and above. */
#define BITINFO_MIN_VERSION 14
/* A newer driver than this block version is refused by the task library. */
#define BITINFO_MAX_DRIVER_VERSION 14
/* The only accelerator wrapper version the task library drives. */
#define BITINFO_WRAPPER_VERSION 13
#define BITINFO_ACC_TYPE_WORDS 11
#define BITINFO_ACC_TYPE_SIZE (4 * BITINFO_ACC_TYPE_WORDS)
#define BITINFO_DESCRIPTION_SIZE 32

/* Bits of the feature word (word 2). */
typedef enum {
	BIT_FEATURE_INST = 0,
	BIT_FEATURE_HWCOUNTER = 1,
	BIT_FEATURE_INTERCONNECT_OPT = 2,
	BIT_FEATURE_INTERCONNECT_SIMPL = 3,
	BIT_FEATURE_DRVM_AXILITE = 4,
	BIT_FEATURE_DRVM_TASK_CREATE = 5,
	BIT_FEATURE_DRVM_DEPS = 6,
	BIT_FEATURE_DRVM_LOCK = 7,
	BIT_FEATURE_SPAWN_Q = 8,
	BIT_FEATURE_CMS_EN = 9,
	BIT_FEATURE_SYSMON_EN = 10,
	BIT_FEATURE_FARLI = 11,
	BIT_FEATURE_IMP = 12
} bit_feature_t;

/* One decoded entry of the type table. */
typedef struct {
	uint32_t count;
	/* The 40-bit type identifier, zero-extended. */
	uint64_t type;
	/* In kHz, 24 bits. */
	uint32_t freq;
	/* At most 31 characters, always terminated. */
	char description[BITINFO_DESCRIPTION_SIZE];
} bit_acc_type_t;

typedef enum {
	BIT_NO_COMPAT = 0,
	BIT_COMPAT = 1,
	BIT_COMPAT_SKIP = 2
} bit_compatibility_t;

/* What bitinfo_check finds wrong with a block, as a set of bits. */
typedef enum {
	BIT_CHECK_ACC_TYPES_BEYOND = 1 << 0, /* the type table reaches beyond the block */
	BIT_CHECK_KVG_CALL_BEYOND = 1 << 1,  /* so does the kvg command line */
	BIT_CHECK_HWR_VLNV_BEYOND = 1 << 2,  /* the hardware-runtime VLNV */
	BIT_CHECK_NOTES_BEYOND = 1 << 3,     /* the notes */
	BIT_CHECK_ACC_COUNT_EXCEEDED = 1 << 4 /* the type counts add up to more than word 1 */
} bit_check_t;

/* Answers of bitinfo_check_driver_version. */
typedef enum {
	BIT_DRIVER_SUPPORTED = 0,
	/* The request failed ("Unable to determine ..."). */
	BIT_DRIVER_UNKNOWN = 1,
	/* The driver's version is above BITINFO_MAX_DRIVER_VERSION. */
	BIT_DRIVER_REFUSED = 2
} bit_driver_version_t;

/* The header words. */
uint32_t bitinfo_get_version(const uint32_t *bitinfo);
uint32_t bitinfo_get_acc_count(const uint32_t *bitinfo);
/* Bit `feature` of word 2 as 0 or 1; 0 for a bit number above 31. */
int bitinfo_get_feature(const uint32_t *bitinfo, bit_feature_t feature);
/* Word 3: major in bits 22-31, minor in 11-21, patch in 0-10. */
uint32_t bitinfo_get_KVG_version(const uint32_t *bitinfo);
uint32_t bitinfo_get_wrapper_version(const uint32_t *bitinfo);
/* In Hz. */
uint32_t bitinfo_get_board_base_freq(const uint32_t *bitinfo);
/* 0: interleaving not enabled. */
uint32_t bitinfo_get_interleaving_stride(const uint32_t *bitinfo);
uint64_t bitinfo_get_cmd_in_addr(const uint32_t *bitinfo);
/* Entries of one accelerator's subqueue. */
uint32_t bitinfo_get_cmd_in_len(const uint32_t *bitinfo);
uint64_t bitinfo_get_cmd_out_addr(const uint32_t *bitinfo);
uint32_t bitinfo_get_cmd_out_len(const uint32_t *bitinfo);
uint64_t bitinfo_get_spawn_in_addr(const uint32_t *bitinfo);
/* 0: no spawn-in queue. */
uint32_t bitinfo_get_spawn_in_len(const uint32_t *bitinfo);
uint64_t bitinfo_get_spawn_out_addr(const uint32_t *bitinfo);
/* 0: no spawn-out queue. */
uint32_t bitinfo_get_spawn_out_len(const uint32_t *bitinfo);
uint64_t bitinfo_get_managed_rstn_addr(const uint32_t *bitinfo);
/* Each of these four: 0 means not present. */
uint64_t bitinfo_get_hwcounter_addr(const uint32_t *bitinfo);
uint64_t bitinfo_get_drvm_axilite_addr(const uint32_t *bitinfo);
uint64_t bitinfo_get_cms_addr(const uint32_t *bitinfo);
uint64_t bitinfo_get_sysmon_addr(const uint32_t *bitinfo);
uint32_t bitinfo_get_bitstream_userid(const uint32_t *bitinfo);
/* In GB; 0: not available. */
uint32_t bitinfo_get_memory_size(const uint32_t *bitinfo);

/* The type table: the number of entries its descriptor gives (size / 44). */
uint32_t bitinfo_get_acc_type_count(const uint32_t *bitinfo);
/*
 * Decodes bitinfo_get_acc_type_count entries into `types`.  0, or -1 when
 * the table reaches beyond the block (then nothing is written).
 */
int bitinfo_init_acc_types(const uint32_t *bitinfo, bit_acc_type_t *types);

/*
 * The texts.  Each _size function gives the text's length in bytes (at most
 * 65535; at most 4096 for a valid descriptor).  Each getter copies the text
 * into `text`, which holds at least _size + 1 bytes, and terminates it: 0; or
 * -1 when the descriptor reaches beyond the block, leaving `text` empty.
 */
uint32_t bitinfo_get_kvg_call_size(const uint32_t *bitinfo);
int bitinfo_get_kvg_call(const uint32_t *bitinfo, char *text);
uint32_t bitinfo_get_hwr_vlnv_size(const uint32_t *bitinfo);
int bitinfo_get_hwr_vlnv(const uint32_t *bitinfo, char *text);
/* 0: the bitstream has no notes. */
uint32_t bitinfo_get_notes_size(const uint32_t *bitinfo);
int bitinfo_get_notes(const uint32_t *bitinfo, char *text);

/* The bit_check_t set of what is wrong with the block's tables and texts; 0 when nothing. */
unsigned bitinfo_check(const uint32_t *bitinfo);

/*
 * The compatibility test of the task library.  $MIRTU_COMPATIBILITY_CHECK
 * starting with '0' skips it (BIT_COMPAT_SKIP); any other value but one
 * starting with '1' prints the invalid-value line and checks anyway.  A
 * refusal prints its message on standard error first.
 */
bit_compatibility_t checkbitstreamCompatibility(const uint32_t *bitinfo);

/*
 * Reads the block from the open bitinfo file `fd` in one read of 4096
 * bytes: 0, or -1 with errno set when the read fails or returns fewer bytes
 * (EIO then).
 */
int bitinfo_read(int fd, uint32_t *bitinfo);

/*
 * Asks the driver behind the open bitinfo file `fd` which block version it
 * supports, and refuses a driver above BITINFO_MAX_DRIVER_VERSION.  Either
 * failure prints its line on standard error.
 */
bit_driver_version_t bitinfo_check_driver_version(int fd);

#ifdef __cplusplus
}
#endif

#endif /* KORDO_FPGA_BITINFO_H */
