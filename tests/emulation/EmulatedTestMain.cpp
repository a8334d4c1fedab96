// The tests' main function when they run under a user-mode emulator
// (qemu-arm in the cross build), in place of GoogleTest's own.  It mends the
// two ways in which death tests differ there from a native run:
//
// - The "threadsafe" style re-executes the test program.  The host's kernel
//   cannot execute a target binary, so the child is started through the
//   emulator, named by KORDO_TEST_EMULATOR.
// - When the emulated process dies of an uncaught signal, the emulator
//   itself writes "qemu: uncaught target signal ..." to the process's
//   standard error, which a death test captures and matches.  A death-test
//   child that is about to die of such a signal therefore points its
//   standard error at /dev/null first, then dies of the same signal.
//   Everything the child wrote before stays captured.  (A fault on an
//   exhausted stack of a thread other than the main one cannot run the
//   handler; the emulator's line then stays.)

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#ifndef KORDO_TEST_EMULATOR
#error "KORDO_TEST_EMULATOR must name the emulator's absolute path"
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
		arguments.insert(arguments.begin(), KORDO_TEST_EMULATOR);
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
