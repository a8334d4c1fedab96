/*
 * Forks so that body can abort or change process-wide state without harming the test; the parent
 * drains the child's standard error from a pipe, then reaps the child and decodes its status.
 */
#include "Child.hpp"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

ChildResult runInChild(const std::function<void()> &body, const std::string &workDir,
	const Environment &environment)
{
	int pipeEnds[2];
	if (pipe(pipeEnds) != 0)
		abort();
	// Output still buffered here would be duplicated by the fork and could be written twice.
	fflush(nullptr);
	pid_t pid = fork();
	if (pid < 0)
		abort();
	if (pid == 0) {
		close(pipeEnds[0]);
		dup2(pipeEnds[1], STDERR_FILENO);
		close(pipeEnds[1]);
		struct rlimit noCore = {0, 0};
		setrlimit(RLIMIT_CORE, &noCore);
		if (!workDir.empty() && chdir(workDir.c_str()) != 0)
			_exit(3);
		unsetenv("LUMO_TRACEDIR");
		unsetenv("LUMO_TMPDIR");
		for (const auto &variable : environment) {
			if (variable.second.empty())
				unsetenv(variable.first.c_str());
			else
				setenv(variable.first.c_str(), variable.second.c_str(), 1);
		}
		body();
		fflush(nullptr);
		_exit(testing::Test::HasFailure() ? 1 : 0);
	}

	// While the parent held this write end, read would never report end of file and the loop below
	// would hang.
	close(pipeEnds[1]);
	ChildResult result;
	char chunk[4096];
	for (;;) {
		ssize_t n = read(pipeEnds[0], chunk, sizeof(chunk));
		if (n <= 0)
			break;
		result.err.append(chunk, (size_t) n);
	}
	close(pipeEnds[0]);
	int status = 0;
	waitpid(pid, &status, 0);
	result.exited = WIFEXITED(status);
	if (result.exited)
		result.exitCode = WEXITSTATUS(status);
	result.aborted = WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
	return result;
}
