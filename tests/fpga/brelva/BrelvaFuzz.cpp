// Any 4096 bytes as a block: the report, the checks and every decoder must
// neither crash nor read outside it.  The input goes into a heap block of
// exactly 4096 bytes (cut, or padded with zeros), so that AddressSanitizer
// sees a read beyond it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bitinfo.h"
#include "brelva.h"

namespace {

FILE *devNull;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	devNull = fopen("/dev/null", "w");
	// The compatibility test reads only this.
	unsetenv("MIRTU_COMPATIBILITY_CHECK");
	return devNull == nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	auto *bitinfo = static_cast<uint32_t *>(calloc(1, BITINFO_SIZE));
	memcpy(bitinfo, data, size < BITINFO_SIZE ? size : BITINFO_SIZE);

	brelvaReport(bitinfo, devNull);
	brelvaReportUserId(bitinfo, devNull);

	const unsigned problems = bitinfo_check(bitinfo);
	const uint32_t count = bitinfo_get_acc_type_count(bitinfo);
	auto *types = static_cast<bit_acc_type_t *>(malloc((count + 1) * sizeof(bit_acc_type_t)));
	if ((bitinfo_init_acc_types(bitinfo, types) == 0) == ((problems & BIT_CHECK_ACC_TYPES_BEYOND) != 0))
		abort();
	for (uint32_t k = 0; k < count && (problems & BIT_CHECK_ACC_TYPES_BEYOND) == 0; ++k) {
		if (strlen(types[k].description) >= BITINFO_DESCRIPTION_SIZE || types[k].type >> 40 != 0
				|| types[k].freq >> 24 != 0)
			abort();
	}
	free(types);

	const struct {
		uint32_t (*_size)(const uint32_t *);
		int (*_get)(const uint32_t *, char *);
		unsigned _problem;
	} texts[] = {
		{bitinfo_get_kvg_call_size, bitinfo_get_kvg_call, BIT_CHECK_KVG_CALL_BEYOND},
		{bitinfo_get_hwr_vlnv_size, bitinfo_get_hwr_vlnv, BIT_CHECK_HWR_VLNV_BEYOND},
		{bitinfo_get_notes_size, bitinfo_get_notes, BIT_CHECK_NOTES_BEYOND},
	};
	for (const auto &text : texts) {
		// Exactly what the size asks for, so that a write past it shows.
		char *copy = static_cast<char *>(malloc(text._size(bitinfo) + 1));
		if ((text._get(bitinfo, copy) == 0) == ((problems & text._problem) != 0))
			abort();
		free(copy);
	}

	// Its refusals go to standard error: keep them out of the fuzzer's log.
	FILE *savedStderr = stderr;
	stderr = devNull;
	checkbitstreamCompatibility(bitinfo);
	stderr = savedStderr;

	free(bitinfo);
	return 0;
}
