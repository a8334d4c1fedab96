#ifndef KORDO_INSTRUMENT_NULL_THREAD_MANAGEMENT_HPP
#define KORDO_INSTRUMENT_NULL_THREAD_MANAGEMENT_HPP

#include <InstrumentComputePlaceId.hpp>
#include <InstrumentExternalThreadId.hpp>
#include <InstrumentThreadId.hpp>

// Creation, suspension and resumption of worker and external threads.  The
// hooks with an output identifier leave it untouched in this back-end.

namespace Instrument {
	//! Worker constructor, before the kernel thread starts; assigns the new
	//! worker's identifier to threadId.
	inline void enterThreadCreation(thread_id_t & /* threadId */, compute_place_id_t const & /* computePlaceId */)
	{
	}

	//! End of the worker constructor.
	inline void exitThreadCreation(thread_id_t /* threadId */)
	{
	}

	//! A new worker starts initialising on its CPU.
	inline void createdThread(thread_id_t /* threadId */, compute_place_id_t const & /* computePlaceId */)
	{
	}

	//! The worker is about to park: for its start-up synchronisation
	//! (afterSynchronization false) or to give up its CPU (true).
	inline void threadWillSuspend(
		thread_id_t /* threadId */,
		compute_place_id_t /* cpu */,
		bool /* afterSynchronization */
	) {
	}

	//! In switchTo, after the replacement thread was resumed.
	inline void threadSuspending(thread_id_t /* threadId */)
	{
	}

	//! A new worker was released from its start-up synchronisation.
	inline void threadSynchronizationCompleted(thread_id_t /* threadId */)
	{
	}

	//! The worker continues: right after creation (false), or after its
	//! start-up synchronisation or a switch (true).
	inline void threadHasResumed(
		thread_id_t /* threadId */,
		compute_place_id_t /* cpu */,
		bool /* afterSynchronization */
	) {
	}

	//! The worker is resumed on a CPU other than its last one.
	inline void threadBindRemote(thread_id_t /* threadId */, compute_place_id_t /* cpu */)
	{
	}

	//! A worker is about to leave.
	inline void threadWillShutdown()
	{
	}

	//! An external thread object is made current before it is announced;
	//! assigns its identifier.
	inline void precreatedExternalThread(external_thread_id_t & /* threadId */)
	{
	}

	//! An external thread is announced with its name, given as parts that
	//! are concatenated; may assign its identifier.
	template <typename... TS>
	inline void createdExternalThread(external_thread_id_t & /* threadId */, TS const &... /* nameParts */)
	{
	}

	//! The external thread is about to sleep or wait.
	inline void threadWillSuspend(external_thread_id_t /* threadId */)
	{
	}

	//! The external thread continues.
	inline void threadHasResumed(external_thread_id_t /* threadId */)
	{
	}

	//! The external thread is about to leave.
	inline void threadWillShutdown(external_thread_id_t /* threadId */)
	{
	}
}

#endif // KORDO_INSTRUMENT_NULL_THREAD_MANAGEMENT_HPP
