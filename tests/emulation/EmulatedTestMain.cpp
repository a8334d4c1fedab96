// The tests' main function when they run under a user-mode emulator
// (qemu-arm in the cross build), in place of GoogleTest's own.  It mends the
// two ways in which death tests differ there from a native run:
//
// - When the emulated process dies of an uncaught signal, the emulator
//   itself writes "qemu: uncaught target signal ..." to the process's
//   standard error, which a death test captures and matches.
// - The "threadsafe" style re-executes the test program.  The host's kernel
//   cannot execute a target binary, so the child is started through
//   KORDO_TEST_DEATH_CHILD (death-test-child.py), which runs it under the
//   emulator KORDO_TEST_EMULATOR, drops the emulator's line and dies as the
//   program died.  That holds whatever the child does with its signals.
// - A "fast" style child is a fork of this process, so its output cannot be
//   filtered from outside.  Instead, a handler of every core-dumping signal
//   points standard error at /dev/null and then lets the signal kill the
//   process; everything the child wrote before stays captured.  A statement
//   that installs its own handler for such a signal, or that overflows the
//   stack of a thread other than the main one, escapes it: use the
//   threadsafe style there.

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#if !defined(KORDO_TEST_EMULATOR) || !defined(KORDO_TEST_DEATH_CHILD)
#error "KORDO_TEST_EMULATOR and KORDO_TEST_DEATH_CHILD must name the emulator and the child launcher"
#endif

namespace {
	void dieQuietly(int signal)
	{
		if (testing::internal::InDeathTestChild()) {
			int null = open("/dev/null", O_WRONLY);
			if (null >= 0) {
				dup2(null, STDERR_FILENO);
			}
		}
		// The handler was installed with SA_RESETHAND and SA_NODEFER: this
		// delivers the signal again, now with its default action.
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
		for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGQUIT}) {
			sigaction(signal, &action, nullptr);
		}
	}

	void reexecuteThroughEmulator()
	{
		std::vector<std::string> arguments = testing::internal::GetArgvs();
		char self[PATH_MAX];
		ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
		if (length > 0) {
			self[length] = '\0';
			arguments.at(0) = self;
		}
		arguments.insert(arguments.begin(), {KORDO_TEST_DEATH_CHILD, KORDO_TEST_EMULATOR});
		testing::internal::SetInjectableArgvs(arguments);
	}
}

int main(int argc, char **argv)
{
	testing::InitGoogleTest(&argc, argv);
	installQuietDeath();
	reexecuteThroughEmulator();
	return RUN_ALL_TESTS();
}
