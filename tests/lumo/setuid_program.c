/*
 * A traced program that SetUserIdTest installs set-user-id: it traces its
 * main thread wherever the library decides and prints its process id.
 */
#include <stdio.h>
#include <unistd.h>

#include <lumo.h>

/* Read by AddressSanitizer in the sanitizer build, unused elsewhere: its
 * leak check cannot stop the threads of a process that runs set-user-id, and
 * ASAN_OPTIONS from the environment does not reach it there. */
const char *__asan_default_options(void);
const char *__asan_default_options(void)
{
	return "detect_leaks=0";
}

int main(void)
{
	lumo_proc_init(1, "suid", (int) getpid());
	lumo_thread_init(getpid());
	lumo_flush();
	lumo_thread_free();
	lumo_proc_fini();
	printf("%d\n", (int) getpid());
	return 0;
}
