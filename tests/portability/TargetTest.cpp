// What the runtime takes for granted about the processor and the ABI, checked
// at compile time by every build (native x86-64 and the armhf cross build),
// so that a toolchain or flag change that breaks it fails the build.

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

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
