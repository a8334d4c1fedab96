/* What the entry test programs share: counting the process's threads and
 * a stand-in for what the compiler emits for one task without accesses. */
#ifndef KORDO_TESTS_LOADER_ENTRY_COMMON_H
#define KORDO_TESTS_LOADER_ENTRY_COMMON_H

#include <dirent.h>
#include <stdlib.h>

/* The threads of the process as /proc lists them; under emulation the
 * emulator's own threads count too, so tests compare counts, never a
 * fixed number. */
static inline int entry_thread_count(void)
{
	int count = 0;
	DIR *tasks = opendir("/proc/self/task");
	if (tasks == NULL)
		return -1;
	for (struct dirent *entry = readdir(tasks); entry != NULL; entry = readdir(tasks)) {
		if (entry->d_name[0] != '.')
			count++;
	}
	closedir(tasks);
	return count;
}

#endif /* KORDO_TESTS_LOADER_ENTRY_COMMON_H */
