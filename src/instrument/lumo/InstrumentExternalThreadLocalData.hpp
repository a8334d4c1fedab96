#ifndef KORDO_INSTRUMENT_LUMO_EXTERNAL_THREAD_LOCAL_DATA_HPP
#define KORDO_INSTRUMENT_LUMO_EXTERNAL_THREAD_LOCAL_DATA_HPP

#include <atomic>
#include <string>

namespace Instrument {
	//! Instrumentation data of one external thread, built from its name.
	//! Keeps nothing but the count of such threads.
	struct ExternalThreadLocalData {
		//! External threads built in the process so far.
		static inline std::atomic<unsigned int> externalThreadCount{0};

		explicit ExternalThreadLocalData(std::string const &)
		{
			// Relaxed: a count, ordered with nothing.
			externalThreadCount.fetch_add(1, std::memory_order_relaxed);
		}

		static unsigned int getExternalThreadCount()
		{
			return externalThreadCount.load(std::memory_order_relaxed);
		}
	};
}

#endif // KORDO_INSTRUMENT_LUMO_EXTERNAL_THREAD_LOCAL_DATA_HPP
