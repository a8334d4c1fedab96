#ifndef KORDO_SCHEDULER_SUPPORT_HPP
#define KORDO_SCHEDULER_SUPPORT_HPP

#include <cassert>
#include <cstdint>

//! Sizing helpers of the add queues.
class SchedulerSupport {
public:
	//! The smallest multiple of y (> 0) not below x.
	static inline uint64_t roundup(uint64_t x, uint64_t y)
	{
		assert(y > 0);
		return (x + y - 1) / y * y;
	}

	//! The smallest power of two not below x (x >= 1).
	static inline uint64_t roundToNextPowOf2(uint64_t x)
	{
		assert(x >= 1);
		uint64_t highest = 1;
		while (highest <= x / 2)
			highest *= 2;
		return roundup(x, highest);
	}

	//! Exactly one bit of x is set.
	static inline bool isPowOf2(uint64_t x)
	{
		return x != 0 && (x & (x - 1)) == 0;
	}
};

#endif // KORDO_SCHEDULER_SUPPORT_HPP
