#ifndef KORDO_FPGA_ACCELERATOR_INSTRUMENTATION_HPP
#define KORDO_FPGA_ACCELERATOR_INSTRUMENTATION_HPP

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>

#include <libmirtu.h>

//! Drains one accelerator's hardware-instrumentation ring while the runtime
//! traces: a thread of its own (not a worker) reads the records, 128 at a
//! time, converts each burst's accelerator timestamp to the trace clock and
//! hands it to the FPGA instrumentation hooks; lost-event reports and
//! records of unknown types are printed.  After the stop it drains until a
//! whole pass finds nothing.
//!
//! The conversion takes the accelerator's counter and the trace clock read
//! together once per device; it is right as long as the counter runs at
//! the accelerator's frequency.  Converted times can be earlier than the
//! events the thread's stream already holds (its start, its flushes): each
//! batch that emits anything is one unordered region, which the trace's
//! sorter puts in order.  They can also come out a little later than the
//! trace clock itself (the two start values are read one after the other),
//! which no sort mends, since the region's end is stamped now: a converted
//! time is at most the trace clock read when the batch is handled.
//!
//! Threads: the thread is the ring's only reader; the flags are atomic and
//! the starter and the stopper spin on them.
class FPGAAcceleratorInstrumentation {
public:
	struct HandleWithInfo {
		mirtu_acc_handle handle;
		mirtu_acc_info info;
		uint64_t startTimeFpga;
		uint64_t startTimeCpu;
	};

	static constexpr size_t EventsPerRead = 128;
	//! The point event by which the hardware reports lost records.
	static constexpr uint32_t EventLostId = 82;

	FPGAAcceleratorInstrumentation();

	void setHandle(HandleWithInfo &handle);

	const HandleWithInfo &getHandle() const
	{
		return handle;
	}

	//! Starts the thread on the single CPU cpu (unpinned when the system
	//! refuses that CPU) and returns once it runs.  Fatal for an accelerator
	//! of frequency 0, whose times cannot be converted.
	void initializeService(int cpu);
	void shutdownService();

	static void *serviceFunction(void *data);
	static void serviceCompleted(void *data);

	//! The trace time of an accelerator timestamp, in ns; a timestamp
	//! before the start is taken as the start.
	static uint64_t convertTime(uint64_t timestamp, const HandleWithInfo &handle);

	//! Handles the records up to the first empty one; answers how many.
	size_t handleEvents(const mirtu_ins_event *events, size_t count);

	//! Whether the thread got its CPU; for tests.
	bool isPinned() const
	{
		return _pinned;
	}

	//! Burst events handed to the hooks so far; for tests.
	uint64_t emittedEvents() const
	{
		return _emitted.load(std::memory_order_acquire);
	}

private:
	std::atomic<bool> _startedService;
	std::atomic<bool> _stopService;
	std::atomic<bool> _finishedService;
	HandleWithInfo handle;
	pthread_t serviceThread;
	bool _pinned;
	std::atomic<uint64_t> _emitted;

	void serviceLoop();
};

#endif // KORDO_FPGA_ACCELERATOR_INSTRUMENTATION_HPP
