/*
 * A C program that calls the five device functions through the loader.
 *
 *   calls         every function on the host (no devices); prints the answers
 *   bad-device    kordo_set_home with an FPGA device that does not exist
 *   outside-task  kordo_device_memcpy from a thread that runs no task
 */
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include <kordo.h>

static long data[32];

static void *outside(void *unused)
{
	(void) unused;
	kordo_device_memcpy(kordo_host_device, 0, data, sizeof(data));
	return NULL;
}

int main(int argc, char **argv)
{
	const char *mode = (argc > 1) ? argv[1] : "calls";
	if (strcmp(mode, "bad-device") == 0) {
		kordo_set_home(kordo_fpga_device, 0, data, sizeof(data));
		return 0;
	}
	if (strcmp(mode, "outside-task") == 0) {
		pthread_t thread;
		pthread_create(&thread, NULL, outside, NULL);
		pthread_join(thread, NULL);
		return 0;
	}

	printf("fpga-devices=%d\n", kordo_get_device_num(kordo_fpga_device));
	printf("host-devices-positive=%d\n", kordo_get_device_num(kordo_host_device) > 0);
	for (int i = 0; i < 32; i++)
		data[i] = i;
	kordo_set_noflush(&data[16], 16 * sizeof(long));
	kordo_set_home(kordo_host_device, 0, data, 16 * sizeof(long));
	kordo_device_memcpy(kordo_host_device, 0, data, sizeof(data));
	kordo_taskwait("DeviceInterfaceProgram.c");
	fflush(stdout);
	kordo_print_directory();
	printf("data=%ld\n", data[31]);
	return 0;
}
