#ifndef KORDO_INSTRUMENT_NULL_BACKEND_HPP
#define KORDO_INSTRUMENT_NULL_BACKEND_HPP

#include "instrument/api/InstrumentBackendBase.hpp"

namespace Instrument {
	//! The null back-end writes no hook: every one keeps its empty default,
	//! and with the empty identifier and context types of this folder a
	//! runtime built with it compiles every hook call to nothing.
	struct Backend : BackendBase {
	};
}

#endif // KORDO_INSTRUMENT_NULL_BACKEND_HPP
