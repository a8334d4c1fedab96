#ifndef KORDO_INSTRUMENT_NULL_PTHREAD_HPP
#define KORDO_INSTRUMENT_NULL_PTHREAD_HPP

#include <cstdint>
#include <sys/types.h>

// Kernel-thread life and blocking.  tid values are kernel thread ids; cpu -1
// means no CPU.  pthreadCreate, pthreadBind and pthreadSignal run on the
// thread that acts on another one, the rest on the thread itself.

namespace Instrument {
	//! Just before a kernel thread is created for the thread object arg.
	inline void pthreadCreate(int32_t /* cpu */, void * /* arg */)
	{
	}

	//! First thing on a thread the runtime created, before its body.
	inline void pthreadBegin(pid_t /* creatorTid */, int32_t /* cpu */, void * /* arg */)
	{
	}

	//! Last thing on such a thread, after its body returned.
	inline void pthreadEnd()
	{
	}

	//! Before thread tid is pinned to the CPU of runtime index cpu.
	inline void pthreadBind(pid_t /* tid */, int32_t /* cpu */)
	{
	}

	//! Before thread tid is woken.
	inline void pthreadSignal(pid_t /* tid */)
	{
	}

	//! The calling thread is about to block or sleep.
	inline void pthreadPause()
	{
	}

	//! The calling thread continues after blocking or sleeping.
	inline void pthreadResume()
	{
	}

	//! A worker that left its loop is about to be put on the shutdown list.
	inline void pthreadCool()
	{
	}
}

#endif // KORDO_INSTRUMENT_NULL_PTHREAD_HPP
