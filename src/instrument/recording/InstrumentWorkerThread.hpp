/*
 * Records what a worker thread is doing, one event per call, with the function's own name as the
 * whole content. No thread, task or context is passed here, so these hooks add nothing that says
 * which worker made the call.
 */
#ifndef KORDO_INSTRUMENT_RECORDING_WORKER_THREAD_HPP
#define KORDO_INSTRUMENT_RECORDING_WORKER_THREAD_HPP

#include "InstrumentRecording.hpp"

// Recording forms of the hooks: see InstrumentRecording.hpp.

namespace Instrument {
	inline void workerThreadBegin()
	{
		Recording::record(__func__);
	}

	inline void enterSpongeMode()
	{
		Recording::record(__func__);
	}

	inline void exitSpongeMode()
	{
		Recording::record(__func__);
	}

	// Carries no task identifier; the task has to be found from other events.
	inline void workerThreadObtainedTask()
	{
		Recording::record(__func__);
	}

	inline void enterHandleTask()
	{
		Recording::record(__func__);
	}

	inline void exitHandleTask()
	{
		Recording::record(__func__);
	}

	inline void workerThreadSpins()
	{
		Recording::record(__func__);
	}

	inline void workerThreadEnd()
	{
		Recording::record(__func__);
	}

	inline void workerThreadBusyWaits()
	{
		Recording::record(__func__);
	}

	// This hook and the two after it mark single moments and have no exit forms, unlike the enter
	// and exit pairs around them.
	inline void workerProgressing()
	{
		Recording::record(__func__);
	}

	inline void workerResting()
	{
		Recording::record(__func__);
	}

	inline void workerAbsorbing()
	{
		Recording::record(__func__);
	}

	// The target of the switch is not a parameter, so the event cannot show it.
	inline void enterSwitchTo()
	{
		Recording::record(__func__);
	}

	inline void exitSwitchTo()
	{
		Recording::record(__func__);
	}

	inline void enterSuspend()
	{
		Recording::record(__func__);
	}

	inline void exitSuspend()
	{
		Recording::record(__func__);
	}

	inline void enterResume()
	{
		Recording::record(__func__);
	}

	inline void exitResume()
	{
		Recording::record(__func__);
	}
}

#endif // KORDO_INSTRUMENT_RECORDING_WORKER_THREAD_HPP
