/*
 * Runs a program as a child process with its output sent to two temporary files, then returns
 * their contents together with the way the child ended. runTool covers the whole round trip and
 * blocks until the child is gone; linesOf and linesWith then cut the captured text up for
 * comparison. With files in place of pipes, the parent need not read while the child is still
 * writing.
 */
#include "ToolRun.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

std::string readAll(int fd)
{
	std::string text;
	// The child writes through a duplicate of this descriptor and so moves the shared offset;
	// without the seek the read would start at the end.
	lseek(fd, 0, SEEK_SET);
	char buffer[65536];
	ssize_t n;
	while ((n = read(fd, buffer, sizeof(buffer))) > 0)
		text.append(buffer, (size_t) n);
	return text;
}

int tempFile()
{
	char name[] = "/tmp/lumo-tool-XXXXXX";
	int fd = mkstemp(name);
	// With the name gone at once, the file lasts only as long as a descriptor to it is open.
	if (fd >= 0)
		unlink(name);
	return fd;
}

} // namespace

ToolResult runTool(const std::string &program, const std::vector<std::string> &args,
	const ToolEnvironment &environment)
{
	ToolResult result;
	int outFd = tempFile();
	int errFd = tempFile();
	if (outFd < 0 || errFd < 0)
		return result;

	// Everything the child needs is built before the fork.
	std::vector<std::string> envStrings;
	for (char **e = environ; *e != nullptr; e++) {
		std::string entry = *e;
		bool replaced = false;
		// Comparing the '=' as well keeps a variable whose name merely begins with this one.
		for (const auto &[name, value] : environment)
			replaced = replaced || entry.compare(0, name.size() + 1, name + "=") == 0;
		if (!replaced)
			envStrings.push_back(entry);
	}
	for (const auto &[name, value] : environment) {
		if (!value.empty())
			envStrings.push_back(name + "=" + value);
	}
	std::vector<char *> envp;
	for (auto &entry : envStrings)
		envp.push_back(entry.data());
	envp.push_back(nullptr);
	std::vector<std::string> argStrings = {program};
	argStrings.insert(argStrings.end(), args.begin(), args.end());
	std::vector<char *> argv;
	for (auto &arg : argStrings)
		argv.push_back(arg.data());
	argv.push_back(nullptr);

	fflush(nullptr);
	pid_t pid = fork();
	if (pid == 0) {
		dup2(outFd, STDOUT_FILENO);
		dup2(errFd, STDERR_FILENO);
		execve(program.c_str(), argv.data(), envp.data());
		// Reached only when execve fails; the caller then sees exit status 127.
		_exit(127);
	}
	int wstatus = 0;
	if (pid > 0)
		waitpid(pid, &wstatus, 0);
	if (WIFEXITED(wstatus)) {
		result.exited = true;
		result.status = WEXITSTATUS(wstatus);
	} else if (WIFSIGNALED(wstatus)) {
		result.status = WTERMSIG(wstatus);
		result.aborted = WTERMSIG(wstatus) == SIGABRT;
	}
	result.out = readAll(outFd);
	result.err = readAll(errFd);
	close(outFd);
	close(errFd);
	return result;
}

std::vector<std::string> linesOf(const std::string &text)
{
	std::vector<std::string> lines;
	size_t start = 0;
	while (start < text.size()) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		lines.push_back(text.substr(start, end - start));
		start = end + 1;
	}
	return lines;
}

std::vector<std::string> linesWith(const std::string &text, const std::string &part)
{
	std::vector<std::string> lines;
	for (auto &line : linesOf(text)) {
		if (line.find(part) != std::string::npos)
			lines.push_back(line);
	}
	return lines;
}
