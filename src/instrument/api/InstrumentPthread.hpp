#ifndef KORDO_INSTRUMENT_API_PTHREAD_HPP
#define KORDO_INSTRUMENT_API_PTHREAD_HPP

#include <cstdint>
#include <sys/types.h>

#include "instrument/api/InstrumentBackendBase.hpp"

// Kernel-thread life and blocking.  tid values are kernel thread ids; cpu -1
// means no CPU.  pthreadCreate, pthreadBind and pthreadSignal run on the
// thread that acts on another one, the rest on the thread itself.  Hooks and
// back-ends: see InstrumentBackendBase.hpp.

namespace Instrument {
	//! Just before a kernel thread is created for the thread object arg.
	template <typename B = Backend>
	inline void pthreadCreate(int32_t cpu, void *arg)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, cpu, arg);
	}

	//! First thing on a thread the runtime created, once it knows its own
	//! tid and before its body: creatorTid is the creator the start
	//! recorded, arg the thread object.
	template <typename B = Backend>
	inline void pthreadBegin(pid_t creatorTid, int32_t cpu, void *arg)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, creatorTid, cpu, arg);
	}

	//! Last thing on such a thread, after its body returned.
	template <typename B = Backend>
	inline void pthreadEnd()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! Before thread tid is pinned to the CPU of runtime index cpu.
	template <typename B = Backend>
	inline void pthreadBind(pid_t tid, int32_t cpu)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, tid, cpu);
	}

	//! Before thread tid is woken.
	template <typename B = Backend>
	inline void pthreadSignal(pid_t tid)
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__, tid);
	}

	//! The calling thread is about to block or sleep.
	template <typename B = Backend>
	inline void pthreadPause()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! The calling thread continues after blocking or sleeping.
	template <typename B = Backend>
	inline void pthreadResume()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! A worker that left its loop is about to be put on the shutdown list.
	template <typename B = Backend>
	inline void pthreadCool()
	{
		if constexpr (writesDefaultHook<B>)
			B::defaultHook(__func__);
	}

	//! Every hook of this family, for the checks of InstrumentHooks.hpp.
	template <typename B, typename Visitor>
	constexpr void forEachPthreadHook(Visitor &visit)
	{
		visit("pthreadCreate", &pthreadCreate<B>);
		visit("pthreadBegin", &pthreadBegin<B>);
		visit("pthreadEnd", &pthreadEnd<B>);
		visit("pthreadBind", &pthreadBind<B>);
		visit("pthreadSignal", &pthreadSignal<B>);
		visit("pthreadPause", &pthreadPause<B>);
		visit("pthreadResume", &pthreadResume<B>);
		visit("pthreadCool", &pthreadCool<B>);
	}
}

#include "instrument/api/InstrumentHooks.hpp"

#endif // KORDO_INSTRUMENT_API_PTHREAD_HPP
