#ifndef KORDO_CHRONO_HPP
#define KORDO_CHRONO_HPP

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

//! Microsecond stopwatch over the steady clock.
//!
//! A value type without a lock: each one belongs to one statistics record or
//! one caller.  It reads the clock once per start and once per stop and
//! allocates nothing.
//!
//! The stopwatches read their clock through one process-wide function,
//! which tests replace (setClock) so that measured times are exact.  Each
//! reading is whole microseconds, and a measurement is the difference of two
//! readings: measurements chained with continueAt therefore add up to the
//! readings' difference exactly, with no microsecond lost at each change.
class Chrono {
public:
	//! Microseconds of a steady clock.
	typedef uint64_t (*clock_function_t)();

	//! The steady clock itself, in whole microseconds.
	static inline uint64_t steadyClock()
	{
		return (uint64_t) std::chrono::duration_cast<std::chrono::microseconds>(
			std::chrono::steady_clock::now().time_since_epoch()).count();
	}

private:
	//! Where the stopwatches read the time.  Replaced only by tests, before
	//! the threads that use stopwatches exist, so relaxed loads are enough:
	//! thread creation orders the store before them.
	static inline std::atomic<clock_function_t> _clock{&Chrono::steadyClock};

	//! The reading at the current measurement's start; 0, the clock's epoch,
	//! until the first start, so that a stop without start measures from
	//! the epoch.
	uint64_t _start;

	//! Total measured time in whole microseconds.
	// 64 bits whatever the target: a 32-bit count of microseconds wraps
	// after 71 minutes.
	uint64_t _accumulated;

public:
	Chrono() : _start(0), _accumulated(0)
	{
	}

	//! Starts with the given microseconds already accumulated.
	explicit Chrono(uint64_t accumulated) : _start(0), _accumulated(accumulated)
	{
	}

	inline void start()
	{
		_start = read();
	}

	//! Adds the microseconds since the start point; the start point stays,
	//! so a second stop measures from it again.
	inline void stop()
	{
		_accumulated += read() - _start;
	}

	//! Stops this stopwatch and starts the other one at the same reading.
	inline void continueAt(Chrono &other)
	{
		const uint64_t now = read();
		_accumulated += now - _start;
		other._start = now;
	}

	inline uint64_t getAccumulated() const
	{
		return _accumulated;
	}

	inline operator double() const
	{
		return (double) _accumulated;
	}

	//! The stopwatches' clock now, in microseconds.
	static inline uint64_t read()
	{
		return _clock.load(std::memory_order_relaxed)();
	}

	//! Makes every stopwatch read the given clock (tests); null restores
	//! the steady clock.  Only while no other thread uses a stopwatch.
	static inline void setClock(clock_function_t clock)
	{
		_clock.store((clock != nullptr) ? clock : &Chrono::steadyClock, std::memory_order_relaxed);
	}

	//! The steady clock's time since its epoch in the given unit, truncated.
	//! Always the steady clock: timestamps and deadlines are not
	//! stopwatches, and a test's clock does not reach them.
	template <typename T = uint64_t, typename Unit = std::chrono::microseconds>
	static inline T now()
	{
		return (T) std::chrono::duration_cast<Unit>(std::chrono::steady_clock::now().time_since_epoch()).count();
	}
};

#endif // KORDO_CHRONO_HPP
