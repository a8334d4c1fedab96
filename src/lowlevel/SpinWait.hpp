#ifndef KORDO_SPIN_WAIT_HPP
#define KORDO_SPIN_WAIT_HPP

// What a busy waiter does between two polls.  This is the one place that
// knows the processor's spin-loop hint.

namespace {
	//! Issue the processor's spin-loop hint once: never sleeps, never enters
	//! the kernel.
	[[maybe_unused]] inline void spinWait()
	{
#if defined(__arm__) || defined(__aarch64__)
		__asm__ __volatile__("yield" ::: "memory");
#elif defined(__i386__) || defined(__x86_64__)
		__builtin_ia32_pause();
#else
		__asm__ __volatile__("" ::: "memory");
#endif
	}

	//! Called once when a waiter leaves a spin loop; nothing is needed on
	//! the supported processors.
	[[maybe_unused]] inline void spinWaitRelease()
	{
	}
}

#endif // KORDO_SPIN_WAIT_HPP
