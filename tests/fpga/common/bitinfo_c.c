/* The shared bitinfo header compiled as C: decodes a small block through it. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "bitinfo.h"
#include "device-files.h"

int main(void)
{
	/* Static storage starts as zeros, so the words not set below describe empty texts. */
	static uint32_t block[BITINFO_WORDS];
	bit_acc_type_t types[1];
	char text[BITINFO_SIZE + 1];

	block[0] = BITINFO_MIN_VERSION;
	block[1] = 2;
	block[2] = 1u << BIT_FEATURE_SPAWN_Q;
	block[4] = BITINFO_WRAPPER_VERSION;
	block[29] = (40u << 16) | BITINFO_ACC_TYPE_SIZE;
	/* Words 40 to 42 pack count 2, type 0x12345678 and frequency 0x320: 0x20 sits in the top byte
	   of word 41, 0x03 in word 42. */
	block[40] = 2 | (0x5678u << 16);
	block[41] = 0x1234u | (0x20u << 24);
	block[42] = 0x03u;
	memcpy(&block[43], "C", 2);
	block[30] = (60u << 16) | 3;
	memcpy(&block[60], "kvg", 3);

	/* The environment may turn the check off, so a skip passes here too; only BIT_NO_COMPAT fails. */
	if (bitinfo_check(block) != 0 || bitinfo_get_feature(block, BIT_FEATURE_SPAWN_Q) != 1
			|| bitinfo_get_acc_type_count(block) != 1 || bitinfo_init_acc_types(block, types) != 0
			|| types[0].count != 2 || types[0].type != 0x12345678u || types[0].freq != 0x320
			|| strcmp(types[0].description, "C") != 0 || bitinfo_get_kvg_call(block, text) != 0
			|| strcmp(text, "kvg") != 0 || checkbitstreamCompatibility(block) == BIT_NO_COMPAT) {
		fprintf(stderr, "the block did not decode through the C header\n");
		return 1;
	}
	printf("%s decodes in C\n", VARDA_FPGA_BITINFO_FILE);
	return 0;
}
