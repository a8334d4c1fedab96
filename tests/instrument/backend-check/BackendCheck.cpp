// Compiled, never run, by the instrument-backend-check-* tests: the hooks of
// the back-end in this folder, through one hook header as a runtime source
// would include it.

#include <string>

#include <InstrumentTaskExecution.hpp>

#if defined(KORDO_CHECK_CORRECT)
template <>
void Instrument::shutdown<Instrument::Backend>()
{
}
#elif defined(KORDO_CHECK_LATE_SPECIALISATION)
// A back-end source file defining a hook that InstrumentBackend.hpp does not
// declare: every other source would have compiled the empty default.
template <>
void Instrument::addCPUs<Instrument::Backend>()
{
}
#endif

// Calls as the runtime makes them.
void callHooks()
{
	Instrument::InstrumentationContext const context;
	Instrument::startTask(Instrument::task_id_t(), context);
	Instrument::threadWillSuspend(Instrument::thread_id_t(), Instrument::compute_place_id_t(), true);
	Instrument::threadWillSuspend(Instrument::external_thread_id_t());
	Instrument::createdCPU(1, 0);
	Instrument::external_thread_id_t id;
	Instrument::createdExternalThread(id, std::string("leader-thread"));
	Instrument::shutdown();
	Instrument::addCPUs();
}
