#ifndef KORDO_INSTRUMENT_RECORDING_EXTERNAL_THREAD_LOCAL_DATA_HPP
#define KORDO_INSTRUMENT_RECORDING_EXTERNAL_THREAD_LOCAL_DATA_HPP

#include <string>

namespace Instrument {
	struct ExternalThreadLocalData {
		//! The thread's name, as given at construction.
		std::string _name;

		explicit ExternalThreadLocalData(std::string const &name) :
			_name(name)
		{
		}
	};
}

#endif // KORDO_INSTRUMENT_RECORDING_EXTERNAL_THREAD_LOCAL_DATA_HPP
