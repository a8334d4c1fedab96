#ifndef KORDO_TASK_BLOCK_HPP
#define KORDO_TASK_BLOCK_HPP

#include <algorithm>
#include <cstddef>
#include <limits>

#include "StreamExecutor.hpp"
#include "Task.hpp"
#include "Taskloop.hpp"
#include "dependencies/linear-regions-fragmented/TaskDataAccessesInfo.hpp"
#include "hardware-counters/TaskHardwareCounters.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "memory/allocator/BlockPool.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"
#include "monitoring/Monitoring.hpp"
#include "support/BitManipulation.hpp"

// The layout of a task block: one allocation holding, in order, the
// arguments block (unless the creator supplies it), the task object, the
// access structures' extra memory, the hardware-counter area, the
// statistics area and the task's symbols.  Creation and disposal both size
// the block here, so the size freed is the size allocated: every part
// depends only on the task's class (its flags), its type (the number of
// symbols) and on settings fixed at start-up.
//
// The block comes from the block pool, warm from the last task of its size
// freed on the same worker, unless it is larger than the pool's blocks; it is
// 64-byte aligned either way.
//
// Each part starts on a boundary suitable for any object it may hold, never
// merely on a multiple of 4: 64-bit atomics and doubles need 8 bytes on the
// 32-bit target too.  An arguments block of 13 bytes thus takes 16.
namespace TaskBlock {
	//! Boundary of every part.  The allocator aligns the block to 64 bytes.
	constexpr size_t Alignment = std::max({alignof(std::max_align_t), alignof(Task), alignof(Taskloop), alignof(StreamExecutor)});

	//! size raised to the next part boundary.
	inline size_t round(size_t size)
	{
		return size + BitManipulation::fixAlignment(size, Alignment);
	}

	//! Size of the task object of the class that the flags choose.
	inline size_t objectSize(size_t flags)
	{
		if (flags & (((size_t) 1) << Task::stream_executor_flag))
			return round(sizeof(StreamExecutor));
		if (flags & (((size_t) 1) << Task::taskloop_flag))
			return round(sizeof(Taskloop));
		return round(sizeof(Task));
	}

	static_assert(Task::SymbolsAlignment <= Alignment, "the symbol area starts on a part boundary");

	//! A block of size bytes, 64-byte aligned; never null.
	inline void *allocate(size_t size)
	{
		if (BlockPool::Enabled && BlockPool::handles(size))
			return BlockPool::allocate(size, BlockPool::getCurrentCache());
		return MemoryAllocator::allocAligned(size);
	}

	//! Gives back a block of allocate with its size.
	inline void free(void *block, size_t size)
	{
		if (BlockPool::Enabled && BlockPool::handles(size))
			BlockPool::free(block, size, BlockPool::getCurrentCache());
		else
			MemoryAllocator::freeAligned(block, size);
	}

	//! Bytes after the object: access structures, counters, statistics and
	//! a symbol area of symbolsSize bytes (Task::symbolsSize).
	inline size_t areasSize(size_t accessStructuresSize, size_t symbolsSize)
	{
		return round(accessStructuresSize)
			+ round(TaskHardwareCounters::getAllocationSize())
			+ round(Monitoring::getAllocationSize())
			+ round(symbolsSize);
	}

	//! The largest arguments block that creation asks the allocator for:
	//! no block can be larger than the pointer difference type reaches (the
	//! allocator's limit too), and from there rounding and adding the
	//! object and its areas, a few kilobytes, cannot wrap around the size
	//! type, whose range is twice as large.
	constexpr size_t MaxArgsBlockSize = (size_t) std::numeric_limits<ptrdiff_t>::max();

	//! Fatal for a larger arguments block: rounding it or adding the rest
	//! could wrap around to a small block, which the arguments would then
	//! overwrite past its end.  No such block can be had, so this is the
	//! allocator's own out-of-memory error.  One comparison with a constant.
	inline void checkArgsBlockSize(size_t argsBlockSize)
	{
		if (__builtin_expect(argsBlockSize > MaxArgsBlockSize, 0))
			FatalErrorHandler::fail("kordo_je_mallocx failed to allocate memory");
	}
}

#endif // KORDO_TASK_BLOCK_HPP
