#ifndef KORDO_INSTRUMENT_NULL_INIT_AND_SHUTDOWN_HPP
#define KORDO_INSTRUMENT_NULL_INIT_AND_SHUTDOWN_HPP

// Start and stop of the back-end with the runtime, on the main thread.  This
// back-end has no state to set up.

namespace Instrument {
	//! In kordo_preinit, before any worker or service thread reports.
	inline void initialize()
	{
	}

	//! Every CPU of the process is known.
	inline void addCPUs()
	{
	}

	//! The leader and all workers exist; every task type so far is known.
	inline void preinitFinished()
	{
	}

	//! In kordo_shutdown, after the last hook of every worker.
	inline void shutdown()
	{
	}
}

#endif // KORDO_INSTRUMENT_NULL_INIT_AND_SHUTDOWN_HPP
