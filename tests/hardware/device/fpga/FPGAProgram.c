/*
 * A program of the FPGA C interface, run by FPGAProgramTest.cpp: argv[1]
 * names what it does.  It registers an FPGA task type at load time (so the
 * runtime has an FPGA device) unless FPGA_PROGRAM_NO_TYPE is set.
 *   malloc-free      prints the statuses of a malloc, a free and a second free
 *   memcpy-outside   copies 16 bytes at FPGA address 16, outside the pool
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <kordo.h>

static void run(void *argsBlock, void *deviceEnvironment, kordo_address_translation_entry_t *table)
{
	(void) argsBlock;
	(void) deviceEnvironment;
	(void) table;
}

static kordo_task_implementation_info_t implementation = {
	.device_type_id = kordo_fpga_device,
	.run = run,
	.get_constraints = NULL,
	.task_type_label = "fpga-program",
	.declaration_source = "FPGAProgram.c",
	.device_function_name = "vecdotExample"
};

static kordo_task_info_t info = {
	.num_symbols = 0,
	.implementation_count = 1,
	.implementations = &implementation,
};

__attribute__((constructor)) static void registerType(void)
{
	if (getenv("FPGA_PROGRAM_NO_TYPE") == NULL)
		kordo_register_task_info(&info);
}

int main(int argc, char **argv)
{
	if (argc != 2)
		return 2;
	uint8_t buffer[16];
	memset(buffer, 0, sizeof(buffer));
	if (strcmp(argv[1], "malloc-free") == 0) {
		uint64_t address = 1;
		const int allocated = kordo_fpga_malloc(16, &address);
		const int freed = kordo_fpga_free(address);
		const int again = kordo_fpga_free(address);
		printf("malloc=%d address-set=%d free=%d free-again=%d\n", allocated, address != 1, freed, again);
		fflush(stdout);
		return 0;
	}
	if (strcmp(argv[1], "memcpy-outside") == 0) {
		kordo_fpga_memcpy(buffer, 16, sizeof(buffer), KORDO_FPGA_HOST_TO_DEV);
		printf("copied\n");
		return 0;
	}
	return 2;
}
