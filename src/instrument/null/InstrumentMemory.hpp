#ifndef KORDO_INSTRUMENT_NULL_MEMORY_HPP
#define KORDO_INSTRUMENT_NULL_MEMORY_HPP

namespace Instrument {
	//! Bracket each call into the underlying allocator; called on any thread,
	//! before initialize and after shutdown too.
	inline void memoryAllocEnter()
	{
	}

	inline void memoryAllocExit()
	{
	}

	inline void memoryFreeEnter()
	{
	}

	inline void memoryFreeExit()
	{
	}
}

#endif // KORDO_INSTRUMENT_NULL_MEMORY_HPP
