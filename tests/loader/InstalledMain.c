/* A program of the installed tree linked with the installed main-wrapper
 * object: its main runs as the task "main" and its result is the exit
 * status. */
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <kordo.h>

const char *kordo_get_runtime_path(void);

int main(int argc, char **argv)
{
	(void) argv;
	/* Only a task may wait for children. */
	kordo_taskwait("InstalledMain.c");
	printf("variant=%s argc=%d initial-thread=%d\n", kordo_get_runtime_path(), argc,
		(pid_t) syscall(SYS_gettid) == getpid());
	return 7;
}
