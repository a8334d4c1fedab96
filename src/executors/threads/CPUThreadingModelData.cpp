/*
 * Reads the worker stack size from the configuration, refuses one that is too small, and reports
 * it once together with the threading model.
 */
#include <atomic>

#include "CPUThreadingModelData.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "system/RuntimeInfo.hpp"

ConfigVariable<StringifiedMemorySize> CPUThreadingModelData::_defaultThreadStackSize("misc.stack_size");

void CPUThreadingModelData::initialize(CPU *)
{
	static std::atomic<bool> firstTime(true);
	bool expected = true;
	// The exchange succeeds for a single caller, so CPUs initialized concurrently add the entries
	// once; the flag is not reset afterwards.
	if (firstTime.compare_exchange_strong(expected, false, std::memory_order_seq_cst)) {
		RuntimeInfo::addEntry("threading_model", "Threading Model", "pthreads");
		RuntimeInfo::addEntry("stack_size", "Stack Size", (uint64_t) getDefaultStackSize());
	}
}

size_t CPUThreadingModelData::getDefaultStackSize()
{
	const size_t size = (size_t) _defaultThreadStackSize.getValue();
	FatalErrorHandler::failIf(size < MinimumStackSize, "Expecting a size of at least ", MinimumStackSize,
		" bytes in configuration option misc.stack_size, but found ", size, " instead.");
	return size;
}
