/*
 * Moves the trace events of one FPGA accelerator into the runtime's instrumentation, on a thread
 * of its own. After setHandle, initializeService starts the thread; serviceLoop then reads batches
 * from the device and passes them to handleEvents, which converts their times with convertTime and
 * emits them. Three atomic flags carry the handshake: started releases initializeService, stop
 * ends the loop, and finished releases shutdownService.
 */
#include <algorithm>
#include <cassert>
#include <cerrno>
#include <iostream>
#include <sched.h>
#include <sstream>

#include "FPGAAcceleratorInstrumentation.hpp"
#include "instrument/api/InstrumentFPGAEvents.hpp"
#include "lowlevel/FatalErrorHandler.hpp"

FPGAAcceleratorInstrumentation::FPGAAcceleratorInstrumentation() :
	_startedService(false),
	_stopService(false),
	_finishedService(false),
	handle(),
	serviceThread(),
	_pinned(false),
	_emitted(0)
{
}

// Has to come before initializeService: the new thread reads the handle, its frequency and its
// start times without a lock.
void FPGAAcceleratorInstrumentation::setHandle(HandleWithInfo &other)
{
	handle = other;
}

uint64_t FPGAAcceleratorInstrumentation::convertTime(uint64_t timestamp, const HandleWithInfo &handle)
{
	// A counter that wrapped, or a record written before the start was
	// taken, would otherwise wrap to an absurd time.
	const uint64_t cycles = (timestamp > handle.startTimeFpga) ? timestamp - handle.startTimeFpga : 0;
	// In kHz and never 0 here, as initializeService refuses that before the thread starts. At
	// 200000 kHz, 300001 cycles give 1 * 1000000 + 100001 * 1000000 / 200000 = 1500005 ns after
	// the CPU start time.
	const uint64_t freq = handle.info.freq;
	// kHz: cycles * 10^6 / freq ns, split so that the product cannot wrap.
	return (cycles / freq) * 1000000 + ((cycles % freq) * 1000000) / freq + handle.startTimeCpu;
}

// Takes events up to the first invalid one, which marks the end of a batch that is not full. The
// result also counts events that are only reported or skipped, so 0 means that the device had
// nothing to give.
size_t FPGAAcceleratorInstrumentation::handleEvents(const mirtu_ins_event *events, size_t count)
{
	size_t handled = 0;
	// Device times are earlier than the events already in this thread's
	// stream (its start, its flushes): each batch is one unordered region,
	// opened by its first event, so that an empty poll writes nothing.
	bool unordered = false;
	uint64_t now = 0;
	for (; handled < count && events[handled].eventType != MIRTU_EVENT_TYPE_INVALID; handled++) {
		const mirtu_ins_event &event = events[handled];
		switch (event.eventType) {
			case MIRTU_EVENT_TYPE_BURST_OPEN:
			case MIRTU_EVENT_TYPE_BURST_CLOSE:
				if (!unordered) {
					// Read once per batch and used as an upper bound, so that clock drift cannot
					// place an event later than the moment it was collected.
					now = Instrument::getCPUTimeForFPGA();
					Instrument::enterUnorderedRegion();
					unordered = true;
				}
				Instrument::emitFPGAEvent(event.value, event.eventId, event.eventType,
					std::min(convertTime(event.timestamp, handle), now));
				_emitted.fetch_add(1, std::memory_order_release);
				break;
			case MIRTU_EVENT_TYPE_POINT:
				// Other point events are dropped silently, though they still count as handled.
				if (event.eventId == EventLostId) {
					std::ostringstream line;
					line << "Warning: Event Lost : " << event.eventType << " Type: " << event.value << "\n";
					std::cout << line.str() << std::flush;
				}
				break;
			default: {
				std::ostringstream line;
				line << "Ignoring unkown fpga event type: " << event.eventType << " Type: " << event.value << "\n";
				std::cout << line.str() << std::flush;
				break;
			}
		}
	}
	if (unordered)
		Instrument::exitUnorderedRegion();
	return handled;
}

void FPGAAcceleratorInstrumentation::initializeService(int cpu)
{
	FatalErrorHandler::failIf(handle.info.freq == 0, "FPGA accelerator ", handle.info.id,
		" has the frequency 0: its instrumentation times cannot be converted");
	pthread_attr_t attributes;
	pthread_attr_init(&attributes);
	cpu_set_t set;
	CPU_ZERO(&set);
	// A number outside the set's range leaves the set empty instead of writing past its end.
	if (cpu >= 0 && cpu < CPU_SETSIZE)
		CPU_SET(cpu, &set);
	pthread_attr_setaffinity_np(&attributes, sizeof(set), &set);
	int error = pthread_create(&serviceThread, &attributes, serviceFunction, this);
	_pinned = (error == 0);
	// EINVAL can mean that the requested CPU is not usable; the second attempt takes default
	// attributes, and the thread runs with _pinned false. Other errors are fatal below.
	if (error == EINVAL)
		error = pthread_create(&serviceThread, nullptr, serviceFunction, this);
	pthread_attr_destroy(&attributes);
	FatalErrorHandler::failIf(error != 0, "Error while creating FPGA instrumentation thread ", error);
	// Returns only once the thread has registered with the instrumentation.
	while (!_startedService.load(std::memory_order_acquire)) {
	}
}

// Needs a successful initializeService first: without a running thread nobody sets
// _finishedService and the wait would not end.
void FPGAAcceleratorInstrumentation::shutdownService()
{
	_stopService.store(true, std::memory_order_release);
	while (!_finishedService.load(std::memory_order_acquire)) {
	}
	pthread_join(serviceThread, nullptr);
}

void *FPGAAcceleratorInstrumentation::serviceFunction(void *data)
{
	assert(data != nullptr);
	((FPGAAcceleratorInstrumentation *) data)->serviceLoop();
	return nullptr;
}

void FPGAAcceleratorInstrumentation::serviceCompleted(void *data)
{
	FPGAAcceleratorInstrumentation *service = (FPGAAcceleratorInstrumentation *) data;
	assert(service != nullptr);
	assert(service->_stopService.load(std::memory_order_acquire));
	service->_finishedService.store(true, std::memory_order_release);
}

void FPGAAcceleratorInstrumentation::serviceLoop()
{
	Instrument::startFPGAInstrumentationNewThread();
	_startedService.store(true, std::memory_order_release);
	mirtu_ins_event events[EventsPerRead];
	// Set when a stop is noticed after a read. It keeps the loop going until a read brings
	// nothing, so that events still buffered in the device are collected.
	bool lastPass = false;
	while (!_stopService.load(std::memory_order_acquire) || lastPass) {
		const mirtu_stat status = mirtuGetInstrumentData(handle.handle, events, EventsPerRead);
		FatalErrorHandler::failIf(status != MIRTU_SUCCESS,
			"Error while retrieving instrumentation events from handle with id: ", handle.info.id,
			". mirtuGetInstrumentData returns: ", (int) status);
		const bool found = handleEvents(events, EventsPerRead) > 0;
		if (_stopService.load(std::memory_order_acquire) && !lastPass)
			lastPass = true;
		else if (!found)
			lastPass = false;
	}
	// Must precede the finished flag, so that this thread's instrumentation is closed before
	// shutdownService goes on.
	Instrument::stopFPGAInstrumentation();
	_finishedService.store(true, std::memory_order_release);
}
