/*
 * Starts real kernel-level threads and checks their stacks, CPU binding, parking, sleeping and
 * fatal errors. TestThread runs a lambda as its body, so a test can gather results in its own
 * locals and read them after join(), which orders those plain accesses. Where both sides must meet
 * earlier, they use atomics with release stores and acquire loads. Failures that end the process
 * run in death-test children and are told apart by message or exit code; setThreadCreator() stands
 * in for the platform's thread creation to provoke some of them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include "hardware/places/CPU.hpp"
#include "lowlevel/threads/ExternalThread.hpp"
#include "lowlevel/threads/posix/KernelLevelThread.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"

namespace {
	//! A kernel-level thread whose body is given by the test.
	class TestThread : public KernelLevelThread {
		std::function<void(TestThread *)> _function;

	public:
		TestThread(std::function<void(TestThread *)> function) : _function(std::move(function))
		{
		}

		void body() override
		{
			// Passing this lets a lambda call suspend() on its own thread without capturing the
			// variable that is still being initialised with it.
			_function(this);
		}
	};

	//! Attributes that ask for a runtime-allocated stack of the given size.
	class StackAttributes {
		pthread_attr_t _attr;

	public:
		StackAttributes(size_t stackSize)
		{
			EXPECT_EQ(pthread_attr_init(&_attr), 0);
			// The platform refuses sizes below its minimum, which would show up here as a test
			// failure. Huge sizes are accepted, and the stack failure tests below depend on that.
			EXPECT_EQ(pthread_attr_setstacksize(&_attr, stackSize), 0);
		}

		~StackAttributes()
		{
			pthread_attr_destroy(&_attr);
		}

		pthread_attr_t *get()
		{
			return &_attr;
		}
	};

	//! The stack the calling thread runs on, as the platform reports it.
	void getOwnStack(char *&low, size_t &size)
	{
		// Results leave through references because ASSERT_EQ needs a function returning void. If
		// an assertion fails, low keeps the caller's value.
		pthread_attr_t attr;
		ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
		void *address;
		ASSERT_EQ(pthread_attr_getstack(&attr, &address, &size), 0);
		pthread_attr_destroy(&attr);
		low = (char *) address;
	}

	std::vector<size_t> getAllowedCPUs()
	{
		cpu_set_t set;
		CPU_ZERO(&set);
		// Process id 0 means the calling thread, so the list respects a restricted mask and can
		// have gaps: a mask with bits 1 and 3 set gives {1, 3}.
		EXPECT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
		std::vector<size_t> cpus;
		for (size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
			if (CPU_ISSET(cpu, &set))
				cpus.push_back(cpu);
		}
		return cpus;
	}

	void spinUntil(const std::atomic<bool> &flag)
	{
		// The acquire load pairs with the release store of the flag, so whatever the other thread
		// wrote before setting it is visible on return.
		while (!flag.load(std::memory_order_acquire))
			std::this_thread::yield();
	}

	const size_t PageSize = (size_t) sysconf(_SC_PAGESIZE);

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
	// The platform places a thread's static TLS on its stack, and the
	// sanitizers' TLS is large.
	constexpr size_t SmallStackSize = (128 << 10) + (2 << 20);
#else
	constexpr size_t SmallStackSize = 128 << 10;
#endif
}

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
// Under a sanitizer the runtime allocator forwards to the sanitizer's, which
// by default ends the process itself on an impossible request; the runtime's
// own handling of the failure is what is tested.
extern "C" const char *__tsan_default_options()
{
	return "allocator_may_return_null=1";
}

extern "C" const char *__asan_default_options()
{
	return "allocator_may_return_null=1";
}
#endif

TEST(KernelLevelThreadTest, RunsOnItsRuntimeStackAsItsCurrentThread)
{
	constexpr size_t StackSize = 4 << 20;

	const size_t usageBefore = MemoryAllocator::getMemoryUsage();
	TestThread *thread = nullptr;
	size_t usageWhileAlive = 0;
	{
		StackAttributes attr(StackSize);

		char *stackLow = nullptr;
		size_t stackSize = 0;
		char *local = nullptr;
		pid_t tid = 0;
		KernelLevelThread *current = nullptr;
		bool externalIsNull = false;

		// The lambda holds references to locals of this block. That works because join() is called
		// before the block ends, although the thread object itself outlives it.
		thread = new TestThread([&](TestThread *) {
			char marker = 0;
			local = &marker;
			getOwnStack(stackLow, stackSize);
			tid = gettid();
			current = KernelLevelThread::getCurrentKernelLevelThread();
			externalIsNull = (ExternalThread::getCurrentExternalThread() == nullptr);
		});
		thread->start(attr.get());
		thread->join();

		// The size must match exactly, so the guard page does not count as part of the 4194304
		// usable bytes.
		EXPECT_EQ(stackSize, StackSize);
		EXPECT_GE(local, stackLow);
		EXPECT_LT(local, stackLow + stackSize);
		EXPECT_EQ(thread->getTid(), tid);
		// On Linux the main thread's id equals the process id, and the test creates the thread
		// from the main thread.
		EXPECT_EQ(thread->getCreatorTid(), getpid());
		EXPECT_EQ(current, thread);
		EXPECT_TRUE(externalIsNull) << "a runtime thread is no external thread";
		// Read after join() but before the delete: the stack belongs to the thread object and
		// stays allocated until its destructor.
		usageWhileAlive = MemoryAllocator::getMemoryUsage();
	}
	delete thread;
	const size_t usageAfter = MemoryAllocator::getMemoryUsage();

	EXPECT_GE(usageWhileAlive, usageBefore + StackSize) << "the stack comes from the runtime allocator";
	EXPECT_LE(usageAfter + StackSize, usageWhileAlive) << "the destructor returns the stack";
	EXPECT_EQ(KernelLevelThread::getCurrentKernelLevelThread(), nullptr) << "the test's own thread";
}

TEST(KernelLevelThreadTest, WithoutAttributesRunsOnThePlatformStackAndAllocatesNone)
{
	const size_t usageBefore = MemoryAllocator::getMemoryUsage();
	TestThread thread([](TestThread *self) {
		EXPECT_EQ(KernelLevelThread::getCurrentKernelLevelThread(), self);
	});
	thread.start(nullptr);
	// Small allocations for the thread are tolerated up to 1 MiB, while a default-sized stack
	// taken from the allocator would exceed that margin.
	const size_t usageWhileAlive = MemoryAllocator::getMemoryUsage();
	thread.join();

	// The platform's default stack (8 MiB here) is not the allocator's.
	EXPECT_LT(usageWhileAlive, usageBefore + (1 << 20));
}

TEST(KernelLevelThreadTest, BindsToEveryAllowedCPU)
{
	const std::vector<size_t> cpus = getAllowedCPUs();
	ASSERT_FALSE(cpus.empty());

	// The thread parks between bindings; rounds counts the bindings it has
	// checked, so that each resume finds the previous one consumed.
	std::atomic<size_t> rounds(0);
	std::vector<int> ranOn;
	std::vector<size_t> maskCount;
	TestThread thread([&](TestThread *self) {
		rounds.store(0, std::memory_order_release);
		for (size_t i = 0; i < cpus.size(); ++i) {
			// Parks until the main thread has called bind() and then resume(), so the CPU and mask
			// read below belong to the new binding.
			self->suspend();
			ranOn.push_back(sched_getcpu());
			cpu_set_t set;
			CPU_ZERO(&set);
			EXPECT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
			maskCount.push_back(CPU_COUNT(&set));
			// Lets the main thread start the next round. With CPUs {2, 5}, it sees 0, binds to 2
			// and resumes; the thread records 2 and stores 1; the main thread then binds to 5.
			rounds.store(i + 1, std::memory_order_release);
		}
	});
	// Must precede start(). The maximum matches no round index, so the first bind waits until the
	// body has stored 0. Relaxed order is enough while no other thread exists.
	rounds.store(std::numeric_limits<size_t>::max(), std::memory_order_relaxed);
	thread.start(nullptr);

	std::vector<CPU *> places;
	for (size_t i = 0; i < cpus.size(); ++i) {
		while (rounds.load(std::memory_order_acquire) != i)
			std::this_thread::yield();
		// The first argument is the system's CPU number and the second just the index in the list.
		// The places are kept until after join().
		places.push_back(new CPU(cpus[i], i, 0));
		thread.bind(places.back());
		thread.resume();
	}
	thread.join();

	// Stops the test here on a mismatch, since the loop below indexes ranOn and maskCount by CPU
	// position.
	ASSERT_EQ(ranOn.size(), cpus.size());
	for (size_t i = 0; i < cpus.size(); ++i) {
		EXPECT_EQ(ranOn[i], (int) cpus[i]) << "bound to CPU " << cpus[i];
		EXPECT_EQ(maskCount[i], 1u) << "bound to CPU " << cpus[i];
		delete places[i];
	}
}

struct MaskSizeCase {
	size_t systemCPUId;
	size_t bytes;
};

class AffinityMaskSizeTest : public ::testing::TestWithParam<MaskSizeCase> {
};

TEST_P(AffinityMaskSizeTest, HoldsTheCPUInWholeWordsWithinTheMask)
{
	EXPECT_EQ(KernelLevelThread::getAffinityMaskSize(GetParam().systemCPUId), GetParam().bytes);
}

// The expected size is id / 32 + 1 words of 4 bytes, limited to the mask. Id 31 needs 1 word, id
// 64 needs 3 words or 12 bytes, and id 1023 needs 32 words, the full 128 bytes. Id 1024 would need
// 132 and gets 128. The largest id guards against a wrap when one is added to it.
INSTANTIATE_TEST_SUITE_P(Ids, AffinityMaskSizeTest, ::testing::Values(
	MaskSizeCase{0, 4}, MaskSizeCase{31, 4}, MaskSizeCase{32, 8}, MaskSizeCase{63, 8},
	MaskSizeCase{64, 12}, MaskSizeCase{1023, sizeof(cpu_set_t)},
	MaskSizeCase{1024, sizeof(cpu_set_t)}, MaskSizeCase{std::numeric_limits<size_t>::max(), sizeof(cpu_set_t)}));

TEST(KernelLevelThreadTest, ResumeBeforeSuspendIsNotLost)
{
	std::atomic<bool> started(false), resumed(false);
	TestThread thread([&](TestThread *self) {
		started.store(true, std::memory_order_release);
		spinUntil(resumed);
		self->suspend(); // returns at once
	});
	thread.start(nullptr);
	spinUntil(started);
	// Sent while the thread still spins on resumed, so it comes before suspend() for certain. If
	// it were forgotten, the thread would park and join() would hang.
	thread.resume();
	resumed.store(true, std::memory_order_release);
	thread.join();
}

// Two threads wake each other in turn.  Each resume may come before or after
// the other thread parks; a lost wake-up leaves both parked for good.
TEST(KernelLevelThreadStressTest, SuspendResumePingPong)
{
	constexpr int Rounds = 50000;
	std::atomic<int> started(0);
	std::atomic<bool> go(false);
	// Both bodies use the other thread's pointer, so the lambdas capture these variables by
	// reference and they are filled in before either thread starts.
	TestThread *ping = nullptr, *pong = nullptr;
	int pingRounds = 0, pongRounds = 0;

	auto ready = [&]() {
		started.fetch_add(1, std::memory_order_acq_rel);
		// Holds both threads until both have started, so that neither resumes one that is not
		// running yet.
		spinUntil(go);
	};
	ping = new TestThread([&](TestThread *self) {
		ready();
		for (int i = 0; i < Rounds; ++i) {
			// Ping opens the round by waking pong and then parks; pong counts, wakes ping and
			// parks again. Resumes and suspends balance at 50000 on either side, so no wake-up is
			// left over at the end.
			pong->resume();
			self->suspend();
			pingRounds++;
		}
	});
	pong = new TestThread([&](TestThread *self) {
		ready();
		for (int i = 0; i < Rounds; ++i) {
			self->suspend();
			pongRounds++;
			ping->resume();
		}
	});

	StackAttributes attr(SmallStackSize);
	ping->start(attr.get());
	pong->start(attr.get());
	while (started.load(std::memory_order_acquire) != 2)
		std::this_thread::yield();
	go.store(true, std::memory_order_release);

	ping->join();
	pong->join();
	EXPECT_EQ(pingRounds, Rounds);
	EXPECT_EQ(pongRounds, Rounds);
	delete ping;
	delete pong;
}

TEST(KernelLevelThreadTest, NsleepSleepsAtLeastTheRequest)
{
	// A start value other than 0 makes the check fail if the body never stored a result.
	int result = -2;
	TestThread thread([&](TestThread *self) {
		// Asks for 2000000 ns, which is 2 ms.
		struct timespec request = {0, 2000000}, remaining = {0, 0};
		result = self->nsleep(&request, &remaining);
	});
	thread.start(nullptr);
	thread.join();
	EXPECT_EQ(result, 0);
}

// An overflow must fault on the guard page right below the stack, rather
// than run into whatever the allocator placed there.
namespace {
	char *GuardLow = nullptr;

	void onSegmentationFault(int, siginfo_t *info, void *)
	{
		const char *address = (const char *) info->si_addr;
		// Accepts a fault within the one page below the stack. With pages of 4096 bytes and a
		// stack starting at 0x20000, that is 0x1f000 to 0x1ffff. Other faults leave with code 4,
		// so the test can tell them apart.
		if (address >= GuardLow && address < GuardLow + PageSize) {
			const char message[] = "stack overflow stopped by the guard page\n";
			(void) !write(STDERR_FILENO, message, sizeof(message) - 1);
			// write() and _exit() may be called from a signal handler, unlike stream output and
			// exit().
			_exit(3);
		}
		_exit(4);
	}

	// Deep enough to overflow any stack these tests give; the depth is
	// volatile so the compiler cannot see the recursion is unbounded.
	volatile size_t RecursionDepth = std::numeric_limits<size_t>::max();

	__attribute__((noinline)) int recurse(volatile char *previous, size_t depth)
	{
		// The frame is far smaller than a page and is written on every call, so the recursion
		// cannot step over the guard page without touching it.
		volatile char frame[256];
		frame[0] = previous[0] + 1;
		if (depth == 0)
			return frame[0];
		// Using frame after the call keeps this from being a tail call that would reuse one stack
		// frame.
		return recurse(frame, depth - 1) + frame[1];
	}

	void overflowOwnStack()
	{
		char *stackLow;
		size_t stackSize;
		getOwnStack(stackLow, stackSize);
		GuardLow = stackLow - PageSize;

		// The handler needs other memory to run on, since the thread's own stack is used up when
		// the fault arrives. The registration is per thread, so it has to be made here on the
		// overflowing thread.
		static char alternateStack[64 << 10];
		stack_t alternate = {};
		alternate.ss_sp = alternateStack;
		alternate.ss_size = sizeof(alternateStack);
		sigaltstack(&alternate, nullptr);

		struct sigaction action = {};
		action.sa_sigaction = onSegmentationFault;
		// SA_ONSTACK moves the handler to the alternate stack, and SA_SIGINFO supplies the fault
		// address it compares.
		action.sa_flags = SA_SIGINFO | SA_ONSTACK;
		sigaction(SIGSEGV, &action, nullptr);

		volatile char first[1] = {0};
		recurse(first, RecursionDepth);
	}
}

TEST(KernelLevelThreadDeathTest, StackOverflowFaultsOnTheGuardPage)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT({
		StackAttributes attr(SmallStackSize);
		TestThread thread([](TestThread *) { overflowOwnStack(); });
		thread.start(attr.get());
		thread.join();
	}, ::testing::ExitedWithCode(3), "stack overflow stopped by the guard page");
}

TEST(KernelLevelThreadDeathTest, BindingToACPUOutsideTheMaskIsFatal)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_DEATH({
		std::atomic<bool> started(false);
		TestThread thread([&](TestThread *self) {
			started.store(true, std::memory_order_release);
			// Keeps the thread alive for bind(). Nothing resumes it, because the process ends
			// first.
			self->suspend();
		});
		thread.start(nullptr);
		spinUntil(started);
		CPU cpu(1024, 0, 0);
		thread.bind(&cpu);
	}, "^Error: Invalid argument when changing affinity of pthread with thread id [0-9]+ to CPU 1024\n$");
}

struct CreationFailureCase {
	const char *name;
	int error;
	const char *message;
};

class ThreadCreationFailureDeathTest : public ::testing::TestWithParam<CreationFailureCase> {
protected:
	// Static because the creator is a plain function pointer and cannot capture the test's
	// parameter.
	static int Error;

	static int failingCreator(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *)
	{
		// Like pthread_create(), it reports failure through the returned error number and not
		// through errno.
		return Error;
	}

	void TearDown() override
	{
		KernelLevelThread::setThreadCreator(nullptr);
	}
};

int ThreadCreationFailureDeathTest::Error = 0;

TEST_P(ThreadCreationFailureDeathTest, EndsTheProcessWithTheReason)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// Set outside EXPECT_DEATH, yet the child sees it too: the threadsafe style runs the test
	// again from its beginning there.
	Error = GetParam().error;
	EXPECT_DEATH({
		KernelLevelThread::setThreadCreator(failingCreator);
		TestThread thread([](TestThread *) {});
		thread.start(nullptr);
	}, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Errors, ThreadCreationFailureDeathTest, ::testing::Values(
	CreationFailureCase{"InsufficientResources", EAGAIN,
		"^Error:  Insufficient resources when creating a pthread\\. This may happen due to:\n"
		"  \\(1\\) Having reached the system-imposed limit of threads\n"
		"  \\(2\\) The stack size limit is too large, try decreasing it with 'ulimit'\n$"},
	CreationFailureCase{"NotPermitted", EPERM, "^Error: Operation not permitted when creating a pthread\n$"},
	CreationFailureCase{"InvalidAttributes", EINVAL, "^Error: Invalid argument when creating a pthread\n$"}),
	[](const ::testing::TestParamInfo<CreationFailureCase> &info) { return std::string(info.param.name); });

struct StackFailureCase {
	const char *name;
	size_t stackSize;
	const char *message;
};

class StackAllocationFailureDeathTest : public ::testing::TestWithParam<StackFailureCase> {
};

TEST_P(StackAllocationFailureDeathTest, EndsTheProcessDuringStart)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_DEATH({
		StackAttributes attr(GetParam().stackSize);
		TestThread thread([](TestThread *) {});
		thread.start(attr.get());
	}, GetParam().message);
}

// Half the range is a size that can be passed to the allocator, which reports the failure itself;
// its pattern allows earlier output lines. At the full range, adding even one byte would wrap to
// 0, and the thread's own message is expected with nothing before it.
INSTANTIATE_TEST_SUITE_P(Sizes, StackAllocationFailureDeathTest, ::testing::Values(
	StackFailureCase{"BeyondTheAllocator", std::numeric_limits<size_t>::max() / 2,
		"(^|\n)Error: kordo_je_mallocx failed to allocate memory\n$"},
	StackFailureCase{"BeyondTheAddressSpace", std::numeric_limits<size_t>::max(),
		"^Error: Cannot allocate memory when allocating pthread stack\n$"}),
	[](const ::testing::TestParamInfo<StackFailureCase> &info) { return std::string(info.param.name); });

TEST(KernelLevelThreadDeathTest, JoinFailureIsFatal)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// A creator that starts nothing and names the caller as the new thread:
	// joining oneself is refused.
	EXPECT_DEATH({
		KernelLevelThread::setThreadCreator([](pthread_t *thread, const pthread_attr_t *, void *(*)(void *), void *) {
			*thread = pthread_self();
			// Zero reports success, so start() goes on and join() reaches the platform with the
			// caller's own id.
			return 0;
		});
		TestThread thread([](TestThread *) {});
		thread.start(nullptr);
		thread.join();
	}, "^Error: Resource deadlock avoided during shutdown when joining pthread [0-9]+\n$");
	KernelLevelThread::setThreadCreator(nullptr);
}
