#ifndef KORDO_INSTRUMENT_VERBOSE_THREAD_LOCAL_DATA_HPP
#define KORDO_INSTRUMENT_VERBOSE_THREAD_LOCAL_DATA_HPP

// A worker's record is the null back-end's: its current context, here the
// verbose one (the include below finds this folder's context first).
#include "instrument/null/InstrumentThreadLocalData.hpp"

#endif // KORDO_INSTRUMENT_VERBOSE_THREAD_LOCAL_DATA_HPP
