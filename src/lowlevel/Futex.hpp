#ifndef KORDO_FUTEX_HPP
#define KORDO_FUTEX_HPP

#include <atomic>
#include <climits>
#include <cstdint>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

//! The kernel's wait queue keyed by a 32-bit word, for threads that sleep
//! until another thread changes the word.  Private to the process.
namespace Futex {
	static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a futex word is a plain 32-bit word");

	//! Sleeps while word holds expected.  Returns at once when it does not,
	//! when woken, and now and then for no reason: callers test their own
	//! condition again.
	inline void wait(std::atomic<uint32_t> &word, uint32_t expected)
	{
		syscall(SYS_futex, reinterpret_cast<uint32_t *>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
	}

	//! Wakes every thread sleeping on word.
	inline void wakeAll(std::atomic<uint32_t> &word)
	{
		syscall(SYS_futex, reinterpret_cast<uint32_t *>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
	}
}

#endif // KORDO_FUTEX_HPP
