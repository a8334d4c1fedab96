#ifndef KORDO_INSTRUMENT_GENERIC_IDS_HPP
#define KORDO_INSTRUMENT_GENERIC_IDS_HPP

#include <atomic>
#include <cstdint>

#include <InstrumentExternalThreadId.hpp>
#include <InstrumentThreadId.hpp>

// Process-wide numbering of threads for the back-ends whose thread
// identifiers are numbers (built from an unsigned 32-bit value).

namespace Instrument {
	namespace GenericIds {
		//! The next numbers to hand out; both start at 0.  Relaxed: the
		//! numbers only need to be distinct, and a fetch_add is atomic
		//! whatever its order.
		extern std::atomic<uint32_t> _nextThreadId;
		extern std::atomic<uint32_t> _nextExternalThreadId;

		//! A new worker-thread identifier; any thread.
		inline thread_id_t getNewThreadId()
		{
			return thread_id_t(_nextThreadId.fetch_add(1, std::memory_order_relaxed));
		}

		//! A new external-thread identifier; any thread.
		inline external_thread_id_t getNewExternalThreadId()
		{
			return external_thread_id_t(_nextExternalThreadId.fetch_add(1, std::memory_order_relaxed));
		}
	}
}

#endif // KORDO_INSTRUMENT_GENERIC_IDS_HPP
