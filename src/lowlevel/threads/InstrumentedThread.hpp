#ifndef KORDO_INSTRUMENTED_THREAD_HPP
#define KORDO_INSTRUMENTED_THREAD_HPP

#include <InstrumentThreadId.hpp>

//! Holds a worker thread's instrumentation identifier.
class InstrumentedThread {
protected:
	//! Filled by the instrumentation when the worker is created.
	Instrument::thread_id_t _instrumentationId;

public:
	InstrumentedThread() : _instrumentationId()
	{
	}

	inline Instrument::thread_id_t getInstrumentationId() const
	{
		return _instrumentationId;
	}

	inline void setInstrumentationId(Instrument::thread_id_t const &instrumentationId)
	{
		_instrumentationId = instrumentationId;
	}
};

#endif // KORDO_INSTRUMENTED_THREAD_HPP
