/*
 * A C program against the public configuration header, linked with a runtime
 * variant library.  Hands every argument to kordo_config_assert and reports
 * each return.
 */
#include <stdio.h>

#include <kordo/config.h>

int main(int argc, char **argv)
{
	kordo_config_assert("");
	for (int i = 1; i < argc; i++) {
		kordo_config_assert(argv[i]);
		printf("returned\n");
		fflush(stdout);
	}
	return 0;
}
