#ifndef KORDO_INSTRUMENT_LUMO_THREAD_LOCAL_DATA_HPP
#define KORDO_INSTRUMENT_LUMO_THREAD_LOCAL_DATA_HPP

#include <InstrumentInstrumentationContext.hpp>

namespace Instrument {
	//! What a worker is doing, as the "6P." events report it.
	enum worker_status_t {
		progressing_worker_status = 0,
		resting_worker_status = 1,
		absorbing_worker_status = 2
	};

	//! Instrumentation data of one thread: kept in each worker, and one per
	//! other thread (getThreadLocalData).  Only its own thread touches it.
	struct ThreadLocalData {
		InstrumentationContext _context;
		//! The status last reported; a worker starts progressing.
		worker_status_t _workerStatus = progressing_worker_status;
	};
}

#endif // KORDO_INSTRUMENT_LUMO_THREAD_LOCAL_DATA_HPP
