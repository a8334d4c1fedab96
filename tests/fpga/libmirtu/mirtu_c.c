/* libmirtu's header compiled as C: a program that uses it without the board. */
#include <stdio.h>
#include <string.h>

#include "libmirtu.h"

int main(void)
{
	const char *platform = NULL, *backend = NULL;
	int devices = -1;
	mirtu_ins_event event;

	event.eventType = MIRTU_EVENT_TYPE_INVALID;
	/* A machine without the board: the bitinfo file is not there. */
	if (mirtuGetPlatform(&platform) != MIRTU_SUCCESS || strcmp(platform, "zynq") != 0
			|| mirtuGetBackend(&backend) != MIRTU_SUCCESS || strcmp(backend, "hwruntime") != 0
			|| mirtuInit() != MIRTU_EFILE || mirtuGetNumDevices(&devices) != MIRTU_SUCCESS || devices != 0
			|| mirtuFini() != MIRTU_ERROR || event.eventType != 0xFFFFFFFFu) {
		puts("libmirtu answered wrong");
		return 1;
	}
	puts("libmirtu from C: ok");
	return 0;
}
