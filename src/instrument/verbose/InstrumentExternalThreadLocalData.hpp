#ifndef KORDO_INSTRUMENT_VERBOSE_EXTERNAL_THREAD_LOCAL_DATA_HPP
#define KORDO_INSTRUMENT_VERBOSE_EXTERNAL_THREAD_LOCAL_DATA_HPP

#include <string>

#include <InstrumentExternalThreadId.hpp>
#include <InstrumentInstrumentationContext.hpp>

namespace Instrument {
	//! Instrumentation data of one external thread, built from its name and
	//! kept in its ExternalThread: the context its hooks report with.
	struct ExternalThreadLocalData {
		external_thread_id_t _currentThreadId;
		//! A copy of the thread's name, which _context points to.
		std::string _name;
		InstrumentationContext _context;

		explicit ExternalThreadLocalData(std::string const &name) :
			_currentThreadId(), _name(name), _context(_name.c_str())
		{
		}

		// _context points into this object.
		ExternalThreadLocalData(ExternalThreadLocalData const &) = delete;
		ExternalThreadLocalData &operator=(ExternalThreadLocalData const &) = delete;
	};
}

#endif // KORDO_INSTRUMENT_VERBOSE_EXTERNAL_THREAD_LOCAL_DATA_HPP
