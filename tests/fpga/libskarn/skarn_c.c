/* libskarn's header compiled as C: a program that uses it without the board. */
#include <stdio.h>

#include "libskarn.h"

int main(void)
{
	int devices = 0;
	uint64_t time = 0;
	skarn_buf_handle handle = 0;

	/* A machine without the board: the device is not there. */
	if (skarnGetNumDevices(&devices) != SKARN_SUCCESS || devices != 1 || skarnInit() != SKARN_ENOENT
			|| skarnFree(handle) != SKARN_EINVAL || skarnGetDeviceTime(0, &time) != SKARN_ENOENT
			|| skarnFini() != SKARN_SUCCESS) {
		puts("libskarn answered wrong");
		return 1;
	}
	puts("libskarn from C: ok");
	return 0;
}
