#ifndef KORDO_INSTRUMENT_API_HOOKS_HPP
#define KORDO_INSTRUMENT_API_HOOKS_HPP

// Every hook family, then the active back-end's own hooks, then the seal.
// Each family header includes this file after its own declarations, so
// whichever hook header a source includes first, it sees every hook
// declared, then every specialisation the back-end writes, before any code
// of its own can call a hook.
//
// The seal takes the address of every hook of the active back-end, in a
// constant expression, so it costs no code.  That settles which definition
// each hook has, and a specialisation that appears later (in a back-end
// source file, without a declaration in InstrumentBackend.hpp) is then an
// error, instead of a hook that the rest of the runtime, having never seen
// it, silently compiles empty.  Evaluating it at compile time matters: a
// function template only named in a function that is never called is
// instantiated at the end of the source, after such a specialisation.
//
// A back-end's headers of identifiers and per-thread data must not include
// hook headers: they are read before the declarations.

#include "instrument/api/InstrumentAddTask.hpp"
#include "instrument/api/InstrumentBlockingAPI.hpp"
#include "instrument/api/InstrumentComputePlaceManagement.hpp"
#include "instrument/api/InstrumentDependenciesByAccess.hpp"
#include "instrument/api/InstrumentDependenciesByAccessLinks.hpp"
#include "instrument/api/InstrumentDependencySubsystemEntryPoints.hpp"
#include "instrument/api/InstrumentFPGAEvents.hpp"
#include "instrument/api/InstrumentInitAndShutdown.hpp"
#include "instrument/api/InstrumentLeaderThread.hpp"
#include "instrument/api/InstrumentMainThread.hpp"
#include "instrument/api/InstrumentMemory.hpp"
#include "instrument/api/InstrumentPthread.hpp"
#include "instrument/api/InstrumentReductions.hpp"
#include "instrument/api/InstrumentScheduler.hpp"
#include "instrument/api/InstrumentTaskExecution.hpp"
#include "instrument/api/InstrumentTaskStatus.hpp"
#include "instrument/api/InstrumentTaskWait.hpp"
#include "instrument/api/InstrumentThreadManagement.hpp"
#include "instrument/api/InstrumentUserMutex.hpp"
#include "instrument/api/InstrumentWorkerThread.hpp"

#include <InstrumentBackend.hpp>

namespace Instrument {
	//! visit(name, address) for every hook of the active back-end, both
	//! forms of an overloaded one under the same name.  For the seal below
	//! and for the tests that check the list is whole.
	template <typename Visitor>
	constexpr void forEachHook(Visitor &&visit)
	{
		forEachAddTaskHook<Backend>(visit);
		forEachBlockingAPIHook<Backend>(visit);
		forEachComputePlaceManagementHook<Backend>(visit);
		forEachDependenciesByAccessHook<Backend>(visit);
		forEachDependenciesByAccessLinksHook<Backend>(visit);
		forEachDependencySubsystemEntryPointsHook<Backend>(visit);
		forEachFPGAEventsHook<Backend>(visit);
		forEachInitAndShutdownHook<Backend>(visit);
		forEachLeaderThreadHook<Backend>(visit);
		forEachMainThreadHook<Backend>(visit);
		forEachMemoryHook<Backend>(visit);
		forEachPthreadHook<Backend>(visit);
		forEachReductionsHook<Backend>(visit);
		forEachSchedulerHook<Backend>(visit);
		forEachTaskExecutionHook<Backend>(visit);
		forEachTaskStatusHook<Backend>(visit);
		forEachTaskWaitHook<Backend>(visit);
		forEachThreadManagementHook<Backend>(visit);
		forEachUserMutexHook<Backend>(visit);
		forEachWorkerThreadHook<Backend>(visit);
	}

	namespace Detail {
		struct IgnoreHook {
			template <typename Hook>
			constexpr void operator()(char const *, Hook) const
			{
			}
		};
	}

	// The seal (see above).
	static_assert((forEachHook(Detail::IgnoreHook()), true));
}

#endif // KORDO_INSTRUMENT_API_HOOKS_HPP
