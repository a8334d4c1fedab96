/*
 * Records thread creation, binding, signalling and pausing. Thread and CPU numbers are printed as
 * signed decimals, and no hook here takes a context, so hasContext stays false in these events.
 */
#ifndef KORDO_INSTRUMENT_RECORDING_PTHREAD_HPP
#define KORDO_INSTRUMENT_RECORDING_PTHREAD_HPP

#include <cstdint>
#include <sys/types.h>
#include "InstrumentRecording.hpp"

// Recording forms of the hooks: see InstrumentRecording.hpp.

namespace Instrument {
	inline void pthreadCreate(int32_t cpu, void *arg)
	{
		// arg prints as an address, so the same pointer gives the same text here and in
		// pthreadBegin, which lets the two events be matched.
		Recording::record(__func__, cpu, arg);
	}

	inline void pthreadBegin(pid_t creatorTid, int32_t cpu, void *arg)
	{
		Recording::record(__func__, creatorTid, cpu, arg);
	}

	inline void pthreadEnd()
	{
		Recording::record(__func__);
	}

	inline void pthreadBind(pid_t tid, int32_t cpu)
	{
		Recording::record(__func__, tid, cpu);
	}

	inline void pthreadSignal(pid_t tid)
	{
		Recording::record(__func__, tid);
	}

	inline void pthreadPause()
	{
		Recording::record(__func__);
	}

	inline void pthreadResume()
	{
		Recording::record(__func__);
	}

	inline void pthreadCool()
	{
		Recording::record(__func__);
	}
}

#endif // KORDO_INSTRUMENT_RECORDING_PTHREAD_HPP
