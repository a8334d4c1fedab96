#ifndef KORDO_INSTRUMENT_NULL_EXTERNAL_THREAD_LOCAL_DATA_HPP
#define KORDO_INSTRUMENT_NULL_EXTERNAL_THREAD_LOCAL_DATA_HPP

#include <string>

namespace Instrument {
	//! Instrumentation data of one external thread, built from its name.
	//! Nothing to keep in this back-end.
	struct ExternalThreadLocalData {
		explicit ExternalThreadLocalData(std::string const &)
		{
		}
	};
}

#endif // KORDO_INSTRUMENT_NULL_EXTERNAL_THREAD_LOCAL_DATA_HPP
