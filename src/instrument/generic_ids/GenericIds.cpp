/*
 * Defines the two process-wide counters behind the generic thread identifiers.
 */
#include "GenericIds.hpp"

namespace Instrument {
	namespace GenericIds {
		std::atomic<uint32_t> _nextThreadId(0);
		std::atomic<uint32_t> _nextExternalThreadId(0);
	}
}
