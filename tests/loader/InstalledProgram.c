/* A program of the installed tree: compiled against the installed headers,
 * linked with -lkordo only.  Reaches the chosen variant through the loader. */
#include <stdio.h>

#include <kordo/config.h>

const char *kordo_get_runtime_path(void);

int main(void)
{
	kordo_config_assert("");
	printf("variant=%s\n", kordo_get_runtime_path());
	return 0;
}
