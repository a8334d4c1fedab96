/*
 * Decodes the fixed-size block of 32-bit words that describes an FPGA bitstream, and judges
 * whether its versions suit this library and the driver. bitinfo_read has to fill the caller's
 * buffer first; the getters then take their values straight from it. Tables and texts are reached
 * through descriptor words, with an offset in words in the upper half and a size in bytes in the
 * lower. Functions that copy such data check its range first, whereas the size and count getters
 * return what the descriptor claims. No state is kept here, and the caller owns the buffers.
 */
#include "bitinfo.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device-calls.h"
#include "device-files.h"

// The block's words are little-endian and are read in place.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the bitinfo block is read as host words");
// decodeDescription fills up to BITINFO_DESCRIPTION_SIZE bytes, terminator included, so the field
// must be exactly that long.
static_assert(sizeof(bit_acc_type_t::description) == BITINFO_DESCRIPTION_SIZE, "");

namespace {

// Word positions in the block. An address takes two words, low half first, which is why the
// numbering skips one after each: CmdInAddrWord covers words 7 and 8, and the length follows at 9.
// Words 29 to 32 are descriptors.
enum Word : unsigned {
	VersionWord = 0,
	AccCountWord = 1,
	FeatureWord = 2,
	KvgVersionWord = 3,
	WrapperVersionWord = 4,
	BoardBaseFreqWord = 5,
	InterleavingStrideWord = 6,
	CmdInAddrWord = 7,
	CmdInLenWord = 9,
	CmdOutAddrWord = 10,
	CmdOutLenWord = 12,
	SpawnInAddrWord = 13,
	SpawnInLenWord = 15,
	SpawnOutAddrWord = 16,
	SpawnOutLenWord = 18,
	ManagedRstnAddrWord = 19,
	HwcounterAddrWord = 21,
	DrvmAxiliteAddrWord = 23,
	CmsAddrWord = 25,
	SysmonAddrWord = 27,
	AccTypesWord = 29,
	KvgCallWord = 30,
	HwrVlnvWord = 31,
	NotesWord = 32,
	UserIdWord = 33,
	MemorySizeWord = 34,
};

uint64_t address(const uint32_t *bitinfo, Word low)
{
	// The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
	// Words 0x80000000 and 0x1 give 0x180000000.
	return static_cast<uint64_t>(bitinfo[low]) | (static_cast<uint64_t>(bitinfo[low + 1]) << 32);
}

uint32_t descriptorSize(const uint32_t *bitinfo, Word descriptor)
{
	return bitinfo[descriptor] & 0xFFFF;
}

uint32_t descriptorOffset(const uint32_t *bitinfo, Word descriptor)
{
	return bitinfo[descriptor] >> 16;
}

// Whether the descriptor's bytes lie inside the block.  Both halves are 16
// bits, so the end is computed without overflow.
bool descriptorInside(const uint32_t *bitinfo, Word descriptor)
{
	const uint32_t size = descriptorSize(bitinfo, descriptor);
	// A size of zero passes whatever the offset, so an offset may be used only once the size is
	// known to be nonzero. Ending exactly at the block's end is allowed: offset 1023 with size 4
	// ends at 4096 and passes, with size 5 it does not.
	return size == 0 || 4 * descriptorOffset(bitinfo, descriptor) + size <= BITINFO_SIZE;
}

// The caller's buffer needs the descriptor's size plus one byte for the terminator. A refused
// descriptor still leaves a valid empty string, so even then one byte is written.
int copyText(const uint32_t *bitinfo, Word descriptor, char *text)
{
	if (!descriptorInside(bitinfo, descriptor)) {
		text[0] = '\0';
		return -1;
	}
	const uint32_t size = descriptorSize(bitinfo, descriptor);
	// With size zero the offset was not checked, so no pointer is formed from it.
	if (size > 0)
		memcpy(text, bitinfo + descriptorOffset(bitinfo, descriptor), size);
	text[size] = '\0';
	return 0;
}

void decodeDescription(const uint32_t *words, char *description)
{
	size_t length = 0;
	// Stops one short of the full size to leave room for the terminator, so a description without
	// a zero byte is cut rather than overrun.
	while (length < BITINFO_DESCRIPTION_SIZE - 1) {
		// Characters are packed from the low byte up: character 5 sits in word 1, bits 8 to 15.
		const char c = static_cast<char>((words[length / 4] >> (8 * (length % 4))) & 0xFF);
		if (c == '\0')
			break;
		description[length++] = c;
	}
	description[length] = '\0';
}

} // namespace

extern "C" {

uint32_t bitinfo_get_version(const uint32_t *bitinfo) { return bitinfo[VersionWord]; }
uint32_t bitinfo_get_acc_count(const uint32_t *bitinfo) { return bitinfo[AccCountWord]; }

int bitinfo_get_feature(const uint32_t *bitinfo, bit_feature_t feature)
{
	const unsigned bit = static_cast<unsigned>(feature);
	// A shift by 32 or more would be undefined, so a feature number outside the word reads as not
	// set. A negative one turns into a large unsigned value and ends here too.
	if (bit > 31)
		return 0;
	return static_cast<int>((bitinfo[FeatureWord] >> bit) & 1);
}

uint32_t bitinfo_get_KVG_version(const uint32_t *bitinfo) { return bitinfo[KvgVersionWord]; }
uint32_t bitinfo_get_wrapper_version(const uint32_t *bitinfo) { return bitinfo[WrapperVersionWord]; }
uint32_t bitinfo_get_board_base_freq(const uint32_t *bitinfo) { return bitinfo[BoardBaseFreqWord]; }
uint32_t bitinfo_get_interleaving_stride(const uint32_t *bitinfo) { return bitinfo[InterleavingStrideWord]; }
uint64_t bitinfo_get_cmd_in_addr(const uint32_t *bitinfo) { return address(bitinfo, CmdInAddrWord); }
uint32_t bitinfo_get_cmd_in_len(const uint32_t *bitinfo) { return bitinfo[CmdInLenWord]; }
uint64_t bitinfo_get_cmd_out_addr(const uint32_t *bitinfo) { return address(bitinfo, CmdOutAddrWord); }
uint32_t bitinfo_get_cmd_out_len(const uint32_t *bitinfo) { return bitinfo[CmdOutLenWord]; }
uint64_t bitinfo_get_spawn_in_addr(const uint32_t *bitinfo) { return address(bitinfo, SpawnInAddrWord); }
uint32_t bitinfo_get_spawn_in_len(const uint32_t *bitinfo) { return bitinfo[SpawnInLenWord]; }
uint64_t bitinfo_get_spawn_out_addr(const uint32_t *bitinfo) { return address(bitinfo, SpawnOutAddrWord); }
uint32_t bitinfo_get_spawn_out_len(const uint32_t *bitinfo) { return bitinfo[SpawnOutLenWord]; }
uint64_t bitinfo_get_managed_rstn_addr(const uint32_t *bitinfo) { return address(bitinfo, ManagedRstnAddrWord); }
uint64_t bitinfo_get_hwcounter_addr(const uint32_t *bitinfo) { return address(bitinfo, HwcounterAddrWord); }
uint64_t bitinfo_get_drvm_axilite_addr(const uint32_t *bitinfo) { return address(bitinfo, DrvmAxiliteAddrWord); }
uint64_t bitinfo_get_cms_addr(const uint32_t *bitinfo) { return address(bitinfo, CmsAddrWord); }
uint64_t bitinfo_get_sysmon_addr(const uint32_t *bitinfo) { return address(bitinfo, SysmonAddrWord); }
uint32_t bitinfo_get_bitstream_userid(const uint32_t *bitinfo) { return bitinfo[UserIdWord]; }
uint32_t bitinfo_get_memory_size(const uint32_t *bitinfo) { return bitinfo[MemorySizeWord]; }

uint32_t bitinfo_get_acc_type_count(const uint32_t *bitinfo)
{
	// The division drops an incomplete last entry. The size is not checked against the block, so
	// the count alone does not show that the entries can be read.
	return descriptorSize(bitinfo, AccTypesWord) / BITINFO_ACC_TYPE_SIZE;
}

// The caller's array must hold bitinfo_get_acc_type_count entries. On -1 nothing has been written
// to it.
int bitinfo_init_acc_types(const uint32_t *bitinfo, bit_acc_type_t *types)
{
	if (!descriptorInside(bitinfo, AccTypesWord))
		return -1;
	const uint32_t *entry = bitinfo + descriptorOffset(bitinfo, AccTypesWord);
	const uint32_t count = bitinfo_get_acc_type_count(bitinfo);
	for (uint32_t k = 0; k < count; ++k, entry += BITINFO_ACC_TYPE_WORDS) {
		types[k].count = entry[0] & 0xFFFF;
		// The fields are packed across word borders: 16 bits of count, 40 of type, 24 of
		// frequency. Words 0x56780002, 0xA0001234 and 0x00000186 give count 2, type 0x12345678 and
		// frequency 0x186A0, which is 100000. The upper half of the third word is ignored.
		types[k].type = static_cast<uint64_t>(entry[0] >> 16) | (static_cast<uint64_t>(entry[1] & 0xFFFFFF) << 16);
		types[k].freq = ((entry[2] & 0xFFFF) << 8) | (entry[1] >> 24);
		decodeDescription(entry + 3, types[k].description);
	}
	return 0;
}

// The size getters leave out the terminator that the matching text getter adds, so a buffer sized
// from them needs one byte more.
uint32_t bitinfo_get_kvg_call_size(const uint32_t *bitinfo) { return descriptorSize(bitinfo, KvgCallWord); }
int bitinfo_get_kvg_call(const uint32_t *bitinfo, char *text) { return copyText(bitinfo, KvgCallWord, text); }
uint32_t bitinfo_get_hwr_vlnv_size(const uint32_t *bitinfo) { return descriptorSize(bitinfo, HwrVlnvWord); }
int bitinfo_get_hwr_vlnv(const uint32_t *bitinfo, char *text) { return copyText(bitinfo, HwrVlnvWord, text); }
uint32_t bitinfo_get_notes_size(const uint32_t *bitinfo) { return descriptorSize(bitinfo, NotesWord); }
int bitinfo_get_notes(const uint32_t *bitinfo, char *text) { return copyText(bitinfo, NotesWord, text); }

// Collects one bit for each problem found, and returns 0 when there is none. It reports nothing
// itself and does not change the block.
unsigned bitinfo_check(const uint32_t *bitinfo)
{
	unsigned problems = 0;
	if (!descriptorInside(bitinfo, KvgCallWord))
		problems |= BIT_CHECK_KVG_CALL_BEYOND;
	if (!descriptorInside(bitinfo, HwrVlnvWord))
		problems |= BIT_CHECK_HWR_VLNV_BEYOND;
	if (!descriptorInside(bitinfo, NotesWord))
		problems |= BIT_CHECK_NOTES_BEYOND;
	// Returns early because the sum below walks the table, which would read outside the block. The
	// problems found so far are kept.
	if (!descriptorInside(bitinfo, AccTypesWord))
		return problems | BIT_CHECK_ACC_TYPES_BEYOND;

	// At most 1489 entries of 16-bit counts: the sum fits in 32 bits.
	const uint32_t *entry = bitinfo + descriptorOffset(bitinfo, AccTypesWord);
	uint32_t total = 0;
	for (uint32_t k = 0; k < bitinfo_get_acc_type_count(bitinfo); ++k, entry += BITINFO_ACC_TYPE_WORDS)
		total += entry[0] & 0xFFFF;
	// Only a sum above the block's total counts as a problem; a smaller one passes.
	if (total > bitinfo[AccCountWord])
		problems |= BIT_CHECK_ACC_COUNT_EXCEEDED;
	return problems;
}

bit_compatibility_t checkbitstreamCompatibility(const uint32_t *bitinfo)
{
	// Only the first character is looked at. '0' skips the check before any version is read, '1'
	// or an unset variable runs it, and another value runs it after a message.
	const char *check = getenv("MIRTU_COMPATIBILITY_CHECK");
	if (check != nullptr) {
		if (check[0] == '0')
			return BIT_COMPAT_SKIP;
		if (check[0] != '1')
			fprintf(stderr, "[Mirtu ERROR]: %s\n",
				"Invalid value in MIRTU_COMPATIBILITY_CHECK, must be 0 or 1. Ignoring it");
	}

	const uint32_t version = bitinfo_get_version(bitinfo);
	const uint32_t wrapper = bitinfo_get_wrapper_version(bitinfo);
	// The bitinfo version only has a lower bound, while the wrapper version below must match
	// exactly. The first mismatch ends the check, so at most one of the two is reported.
	if (version < BITINFO_MIN_VERSION) {
		fprintf(stderr, "ERROR: Loaded FPGA bitstream may not be compatible with this version of libmirtu.\n");
		fprintf(stderr, "       The compatible bitinfo version is: %d\n", BITINFO_MIN_VERSION);
		fprintf(stderr, "       Loaded FPGA bitstream bitinfo version is: %u\n", version);
		fprintf(stderr, "       Alternatively, you may disable the compatibility check setting");
		fprintf(stderr, " MIRTU_COMPATIBILITY_CHECK environment variable to 0.\n");
		return BIT_NO_COMPAT;
	}
	if (wrapper != BITINFO_WRAPPER_VERSION) {
		fprintf(stderr, "ERROR: Loaded FPGA bitstream may not be compatible with this version of libmirtu.\n");
		fprintf(stderr, "       The compatible wrapper versions are: [%d, %d]\n", BITINFO_WRAPPER_VERSION,
			BITINFO_WRAPPER_VERSION);
		fprintf(stderr, "       Loaded FPGA bitstream wrapper version is: %u\n", wrapper);
		fprintf(stderr, "       Alternatively, you may disable the compatibility check setting");
		fprintf(stderr, " MIRTU_COMPATIBILITY_CHECK environment variable to 0.\n");
		return BIT_NO_COMPAT;
	}
	return BIT_COMPAT;
}

// The whole block must arrive in a single read, as a partial one is not continued. On -1 the
// buffer may be partly filled and must not be decoded. If the read itself failed, its errno is
// left as it was.
int bitinfo_read(int fd, uint32_t *bitinfo)
{
	const ssize_t length = fpgaDeviceRead(fd, bitinfo, BITINFO_SIZE);
	if (length == BITINFO_SIZE)
		return 0;
	// A short read has no error of its own: without one, the caller's
	// report of it would end in "Success".
	if (length >= 0)
		errno = EIO;
	return -1;
}

// Has three outcomes, so that the caller can tell a failed query from a version above
// BITINFO_MAX_DRIVER_VERSION.
bit_driver_version_t bitinfo_check_driver_version(int fd)
{
	// The driver writes a 32-bit word; the upper half stays zero (the block
	// and the targets are little-endian).
	unsigned long long version = 0;
	if (fpgaDeviceIoctl(fd, BITINFO_GET_SUPPORTED_VERSION, &version) < 0) {
		fprintf(stderr, "[Mirtu ERROR]: %s\n", "Unable to determine the driver supported version of the bitinfo");
		return BIT_DRIVER_UNKNOWN;
	}
	if (version > BITINFO_MAX_DRIVER_VERSION) {
		fprintf(stderr,
			"[Mirtu ERROR]: Found bitinfo version %llu which is older than the driver minimum supported version %u\n\n",
			version, static_cast<unsigned>(BITINFO_MAX_DRIVER_VERSION));
		return BIT_DRIVER_REFUSED;
	}
	return BIT_DRIVER_SUPPORTED;
}

} // extern "C"
