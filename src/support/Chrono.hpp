#ifndef KORDO_CHRONO_HPP
#define KORDO_CHRONO_HPP

#include <chrono>
#include <cstddef>
#include <cstdint>

//! Microsecond stopwatch over the steady clock.
//!
//! A value type without a lock: each one belongs to one statistics record or
//! one caller.  It reads the clock once per start and once per stop and
//! allocates nothing.
class Chrono {
	using clock_t = std::chrono::steady_clock;

	//! When the current measurement started; the clock's epoch until the
	//! first start, so that a stop without start measures from the epoch.
	clock_t::time_point _chrono;

	//! Total measured time in whole microseconds.
	// 64 bits whatever the target: a 32-bit count of microseconds wraps
	// after 71 minutes.
	uint64_t _accumulated;

public:
	Chrono() : _chrono(), _accumulated(0)
	{
	}

	//! Starts with the given microseconds already accumulated.
	explicit Chrono(uint64_t accumulated) : _chrono(), _accumulated(accumulated)
	{
	}

	inline void start()
	{
		_chrono = clock_t::now();
	}

	//! Adds the whole microseconds (truncated) since the start point; the
	//! start point stays, so a second stop measures from it again.
	inline void stop()
	{
		_accumulated += (uint64_t) std::chrono::duration_cast<std::chrono::microseconds>(clock_t::now() - _chrono).count();
	}

	//! Stops this stopwatch and starts the other one (two clock readings).
	inline void continueAt(Chrono &other)
	{
		stop();
		other.start();
	}

	inline uint64_t getAccumulated() const
	{
		return _accumulated;
	}

	inline operator double() const
	{
		return (double) _accumulated;
	}

	//! The steady clock's time since its epoch in the given unit, truncated.
	template <typename T = uint64_t, typename Unit = std::chrono::microseconds>
	static inline T now()
	{
		return (T) std::chrono::duration_cast<Unit>(clock_t::now().time_since_epoch()).count();
	}
};

#endif // KORDO_CHRONO_HPP
