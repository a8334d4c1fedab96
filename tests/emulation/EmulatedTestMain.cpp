// The tests' main function when they run under a user-mode emulator
// (qemu-arm in the cross build), in place of GoogleTest's own, and the
// process-start functions that go with it.  Tests written for a native run
// then behave the same under the emulator:
//
// - Starting a program.  The host's kernel cannot execute a target binary,
//   so the "threadsafe" death-test style (which re-executes the test) and the
//   tests that run helper programs would fail with ENOEXEC.  This file
//   therefore defines execve, execv, execvp, execl, execlp and execle for
//   the test executable (they
//   take precedence over the C library's for every call made from it): a
//   target binary is started as KORDO_TEST_LAUNCHER (run-emulated.py)
//   with the emulator KORDO_TEST_EMULATOR, keeping its argv[0]; anything else
//   goes to the kernel unchanged.  posix_spawn, system and popen are not
//   covered.
// - The emulator's own line.  When an emulated process dies of an uncaught
//   signal, the emulator writes "qemu: uncaught target signal ..." to the
//   process's standard error, where a death test or a test that reads a
//   helper's errors would find it.  A started program's line is filtered by
//   the launcher, which then dies as the program died.  A forked child of
//   the test (a "fast" style death-test child, a test's own scenario child)
//   cannot be filtered from outside: a handler of every core-dumping signal
//   points its standard error at /dev/null, then lets the signal kill the
//   process.  The test process itself keeps the line, which tells how it
//   died.  A child that installs its own handler for such a signal, or that
//   overflows the stack of a thread other than the main one, escapes it: use
//   the threadsafe death-test style there.

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <elf.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/syscall.h>
#include <unistd.h>

#if !defined(KORDO_TEST_EMULATOR) || !defined(KORDO_TEST_LAUNCHER)
#error "KORDO_TEST_EMULATOR and KORDO_TEST_LAUNCHER must name the emulator and the launcher"
#endif

namespace {
	// The start functions may run in a child forked from a threaded process,
	// so they use no heap and no lock: fixed buffers and plain system calls.
	constexpr size_t MaxArguments = 1024;

	int kernelExecve(const char *path, char *const argv[], char *const envp[])
	{
		return static_cast<int>(syscall(SYS_execve, path, argv, envp));
	}

	//! The ELF machine of an executable file, or -1 if it is none.
	int elfMachine(const char *path)
	{
		int fd = open(path, O_RDONLY | O_CLOEXEC);
		if (fd < 0)
			return -1;
		unsigned char header[EI_NIDENT + 4];
		ssize_t length = read(fd, header, sizeof(header));
		close(fd);
		if (length != static_cast<ssize_t>(sizeof(header)) || memcmp(header, ELFMAG, SELFMAG) != 0)
			return -1;
		// e_machine follows e_type; the target is little-endian.
		return header[EI_NIDENT + 2] | (header[EI_NIDENT + 3] << 8);
	}

	//! The test process; every other process that runs this code is a child.
	pid_t testProcess = 0;

	int ownMachine()
	{
		static const int machine = elfMachine("/proc/self/exe");
		return machine;
	}

	void dieQuietly(int signal)
	{
		if (getpid() != testProcess || testing::internal::InDeathTestChild()) {
			int null = open("/dev/null", O_WRONLY);
			if (null >= 0)
				dup2(null, STDERR_FILENO);
		}
		// Installed with SA_RESETHAND and SA_NODEFER: this delivers the
		// signal again, now with its default action.
		raise(signal);
	}

	void installQuietDeath()
	{
		// The main thread's handler must run even after a stack overflow.
		static std::array<char, 64 * 1024> alternateStack;
		stack_t stack = {};
		stack.ss_sp = alternateStack.data();
		stack.ss_size = alternateStack.size();
		sigaltstack(&stack, nullptr);

		struct sigaction action = {};
		action.sa_handler = dieQuietly;
		action.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
		sigemptyset(&action.sa_mask);
		for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGQUIT})
			sigaction(signal, &action, nullptr);
	}
}

//! As the C library's execve, except that a binary for this process's own
//! machine runs under the emulator (see above).
extern "C" int execve(const char *path, char *const argv[], char *const envp[]) noexcept
{
	if (ownMachine() < 0 || elfMachine(path) != ownMachine())
		return kernelExecve(path, argv, envp);

	const char *arguments[MaxArguments];
	size_t count = 0;
	arguments[count++] = KORDO_TEST_LAUNCHER;
	arguments[count++] = KORDO_TEST_EMULATOR;
	if (argv[0] != nullptr) {
		arguments[count++] = "-0";
		arguments[count++] = argv[0];
	}
	arguments[count++] = path;
	for (size_t i = 1; argv[0] != nullptr && argv[i] != nullptr; i++) {
		if (count + 1 >= MaxArguments) {
			errno = E2BIG;
			return -1;
		}
		arguments[count++] = argv[i];
	}
	arguments[count] = nullptr;
	return kernelExecve(KORDO_TEST_LAUNCHER, const_cast<char *const *>(arguments), envp);
}

extern "C" int execv(const char *path, char *const argv[]) noexcept
{
	return execve(path, argv, environ);
}

extern "C" int execvp(const char *file, char *const argv[]) noexcept
{
	if (strchr(file, '/') != nullptr)
		return execve(file, argv, environ);
	const char *search = getenv("PATH");
	if (search == nullptr)
		search = "/usr/local/bin:/usr/bin:/bin";
	int error = ENOENT;
	while (*search != '\0') {
		const char *end = strchrnul(search, ':');
		char candidate[PATH_MAX];
		size_t directory = static_cast<size_t>(end - search);
		if (directory + 1 + strlen(file) + 1 <= sizeof(candidate)) {
			memcpy(candidate, search, directory);
			candidate[directory] = '/';
			strcpy(candidate + directory + 1, file);
			if (access(candidate, X_OK) == 0) {
				execve(candidate, argv, environ);
				error = errno;
			}
		}
		search = (*end == ':') ? end + 1 : end;
	}
	errno = error;
	return -1;
}

namespace {
	//! The list form's arguments (after the first) up to the null one, into
	//! arguments; the word after the null one when withEnvironment.
	template <typename START>
	int fromList(const char *first, va_list list, bool withEnvironment, START start)
	{
		const char *arguments[MaxArguments];
		size_t count = 0;
		arguments[count++] = first;
		while (first != nullptr) {
			const char *argument = va_arg(list, const char *);
			if (count + 1 >= MaxArguments) {
				errno = E2BIG;
				return -1;
			}
			arguments[count++] = argument;
			if (argument == nullptr)
				break;
		}
		arguments[count] = nullptr;
		char *const *environment = withEnvironment ? va_arg(list, char *const *) : environ;
		return start(const_cast<char *const *>(arguments), environment);
	}
}

extern "C" int execl(const char *path, const char *argument, ...) noexcept
{
	va_list list;
	va_start(list, argument);
	int result = fromList(argument, list, false, [path](char *const *argv, char *const *envp) { return execve(path, argv, envp); });
	va_end(list);
	return result;
}

extern "C" int execle(const char *path, const char *argument, ...) noexcept
{
	va_list list;
	va_start(list, argument);
	int result = fromList(argument, list, true, [path](char *const *argv, char *const *envp) { return execve(path, argv, envp); });
	va_end(list);
	return result;
}

extern "C" int execlp(const char *file, const char *argument, ...) noexcept
{
	va_list list;
	va_start(list, argument);
	int result = fromList(argument, list, false, [file](char *const *argv, char *const *) { return execvp(file, argv); });
	va_end(list);
	return result;
}

namespace {
	//! The "(build) stable release version X" part of the glibc banner in
	//! the file at path, or empty when it has none.
	std::string glibcBuild(const std::string &path)
	{
		std::ifstream file(path, std::ios::binary);
		const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
		const std::string marker = " release version ";
		const size_t at = bytes.find(marker);
		if (at == std::string::npos)
			return "";
		const size_t open = bytes.rfind('(', at);
		if (open == std::string::npos || at - open > 100)
			return "";
		size_t end = at + marker.size();
		while (end < bytes.size() && (std::isdigit((unsigned char) bytes[end]) || bytes[end] == '.'))
			end++;
		// The C library's banner ends its sentence; the loader's does not.
		if (bytes[end - 1] == '.')
			end--;
		return bytes.substr(open, end - open);
	}

	//! Ends the process when the dynamic loader and the C library that were
	//! mapped come from different glibc builds.  They share private data
	//! (the loader's global state, in which the C library keeps its lists of
	//! thread stacks), so a mismatch corrupts those lists and a later thread
	//! creation crashes.  It happens when qemu-arm -L names the cross
	//! toolchain's folder: the loader comes from there, while the C library
	//! resolves to the multiarch package of another build.
	void requireMatchingLoaderAndLibc()
	{
		std::ifstream maps("/proc/self/maps");
		std::string line;
		std::string loader;
		std::string libc;
		while (std::getline(maps, line)) {
			const size_t slash = line.find('/');
			if (slash == std::string::npos)
				continue;
			const std::string path = line.substr(slash);
			const std::string name = path.substr(path.rfind('/') + 1);
			if (name.compare(0, 8, "ld-linux") == 0)
				loader = path;
			else if (name == "libc.so.6")
				libc = path;
		}
		if (loader.empty() || libc.empty())
			return;
		const std::string loaderBuild = glibcBuild(loader);
		const std::string libcBuild = glibcBuild(libc);
		if (loaderBuild.empty() || libcBuild.empty() || loaderBuild == libcBuild)
			return;
		std::fprintf(stderr,
			"The dynamic loader %s %s and the C library %s %s come from different glibc builds;"
			" threads would crash.  Run the emulator without -L, or with a prefix that holds both.\n",
			loader.c_str(), loaderBuild.c_str(), libc.c_str(), libcBuild.c_str());
		std::exit(EXIT_FAILURE);
	}
}

int main(int argc, char **argv)
{
	requireMatchingLoaderAndLibc();
	testing::InitGoogleTest(&argc, argv);
	testProcess = getpid();
	ownMachine();
	installQuietDeath();
	return RUN_ALL_TESTS();
}
