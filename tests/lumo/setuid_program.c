/*
 * A traced program that SetUserIdTest installs set-user-id: it traces its
 * main thread wherever the library decides and prints its process id.
 */
#include <stdio.h>
#include <unistd.h>

#include <lumo.h>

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
