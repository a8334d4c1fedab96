#ifndef KORDO_THREAD_HARDWARE_COUNTERS_INTERFACE_HPP
#define KORDO_THREAD_HARDWARE_COUNTERS_INTERFACE_HPP

//! A back-end's state of one worker thread (its counter library handles).
//! No back-end built into this runtime has one.
class ThreadHardwareCountersInterface {
public:
	virtual ~ThreadHardwareCountersInterface()
	{
	}
};

#endif // KORDO_THREAD_HARDWARE_COUNTERS_INTERFACE_HPP
