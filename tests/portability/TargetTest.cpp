// What the runtime takes for granted about the processor and the ABI, checked
// at compile time by every build (native x86-64 and the armhf cross build),
// so that a toolchain or flag change that breaks it fails the build.

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <sys/types.h>

#include "lowlevel/Padded.hpp"
#include "lowlevel/PaddedSpinLock.hpp"
#include "lowlevel/PaddedTicketSpinLock.hpp"
#include "lowlevel/RWSpinLock.hpp"
#include "lowlevel/SpinLock.hpp"
#include "lowlevel/TicketArraySpinLock.hpp"
#include "lowlevel/TicketSpinLock.hpp"

#if defined(__arm__)
// The target: 32-bit ARM, hard-float calling convention, Thumb-2 code.
static_assert(sizeof(void *) == 4, "the ARM target is 32-bit");
static_assert(sizeof(long) == 4 && sizeof(std::size_t) == 4, "ILP32");
#if !defined(__ARM_PCS_VFP)
#error "the ARM target uses the hard-float calling convention (-mfloat-abi=hard)"
#endif
#if !defined(__thumb2__)
#error "the ARM target runtime is Thumb-2 code (-mthumb)"
#endif
#if !defined(__ARM_ARCH) || __ARM_ARCH < 7
#error "the ARM target is ARMv7-A or later"
#endif
#endif

// 64-bit counters (ticket dispensers, the array lock's slots, trace clocks)
// are plain atomics: they must not hide a lock, and their natural alignment
// is 8 on both targets, which every carved sub-block must honour.
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "64-bit atomics are lock-free");
static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "32-bit atomics are lock-free");
static_assert(std::atomic<void *>::is_always_lock_free, "pointer atomics are lock-free");
static_assert(alignof(std::uint64_t) == 8 && alignof(std::atomic<std::uint64_t>) == 8, "64-bit values are 8-aligned");
static_assert(alignof(std::max_align_t) >= 8, "sub-blocks aligned to max_align_t hold 64-bit atomics");
static_assert(CHAR_BIT == 8, "8-bit bytes");
// Large-file interface everywhere (cmake/KordoPlatform.cmake): directory
// reads and files past 2 GiB work on the 32-bit target too.
static_assert(sizeof(off_t) == 8 && sizeof(ino_t) == 8, "64-bit file offsets and inode numbers");

// The locks are their bare lock words, the same on both targets, so that the
// padded forms and the structures that embed them keep their lines.
static_assert(sizeof(SpinLock) == 1, "SpinLock is one atomic bool");
static_assert(sizeof(TicketSpinLock<int32_t>) == 8 && alignof(TicketSpinLock<int32_t>) == 4, "two 32-bit tickets");
static_assert(sizeof(TicketSpinLock<uint16_t>) == 4 && alignof(TicketSpinLock<uint16_t>) == 2, "two 16-bit tickets");
static_assert(sizeof(RWSpinLock) == 4, "RWSpinLock is one 32-bit word");
// Filler of a line less the lock on either side, with no hole: the lock word
// can share no line with a neighbour.
static_assert(sizeof(PaddedSpinLock<64>) == 2 * 64 - 1, "padded SpinLock");
static_assert(sizeof(PaddedTicketSpinLock<int, 64>) == 2 * 64 - 8, "padded 32-bit ticket lock");
static_assert(sizeof(PaddedTicketSpinLock<unsigned short, 64>) == 2 * 64 - 4, "padded 16-bit ticket lock");
static_assert(sizeof(Padded<std::atomic<std::uint64_t>, 64>) == 64, "an array lock slot fills one line");
static_assert(alignof(Padded<std::atomic<std::uint64_t>, 64>) == 8, "an array lock slot keeps its 64-bit alignment");
static_assert(alignof(TicketArraySpinLock) == 128 && sizeof(TicketArraySpinLock) == 384, "three 128-byte blocks");

namespace {
	// A 64-bit atomic read-modify-write on an 8-aligned word that is not
	// 16-aligned: on ARM this is an exclusive pair (ldrexd/strexd), which
	// faults on a misaligned address.
	struct alignas(16) TwoWords {
		std::atomic<std::uint64_t> first;
		std::atomic<std::uint64_t> second;
	};
}

TEST(TargetTest, SixtyFourBitAtomicsWorkOnEightAlignedWords)
{
	TwoWords words{{0}, {0}};
	ASSERT_EQ(reinterpret_cast<std::uintptr_t>(&words.second) % 8, 0u);
	const std::uint64_t high = std::uint64_t(1) << 40;
	words.second.fetch_add(high + 1, std::memory_order_relaxed);
	std::uint64_t expected = high + 1;
	EXPECT_TRUE(words.second.compare_exchange_strong(expected, 2 * high, std::memory_order_relaxed));
	EXPECT_EQ(words.second.load(std::memory_order_relaxed), 2 * high);
	EXPECT_EQ(words.first.load(std::memory_order_relaxed), 0u);
}
