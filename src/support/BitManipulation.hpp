#ifndef KORDO_BIT_MANIPULATION_HPP
#define KORDO_BIT_MANIPULATION_HPP

#include <cassert>
#include <cstddef>
#include <cstdint>

//! Bit operations on 64-bit words; a bit index counts from 0 at the least
//! significant bit.  Plain reads and writes, not atomic: a word shared
//! between threads needs its owner's lock.
class BitManipulation {
public:
	BitManipulation() = delete;

	//! Index of the lowest set bit, or -1 when the word is 0.
	static inline int indexFirstEnabledBit(uint64_t x)
	{
		return __builtin_ffsll((long long) x) - 1;
	}

	//! bit < 64.
	static inline void enableBit(uint64_t *x, uint64_t bit)
	{
		assert(bit < 64);
		*x |= (uint64_t(1) << bit);
	}

	//! bit < 64.
	static inline void disableBit(uint64_t *x, uint64_t bit)
	{
		assert(bit < 64);
		*x &= ~(uint64_t(1) << bit);
	}

	//! 1 when the bit is set, else 0; bit < 64.
	static inline uint8_t checkBit(const uint64_t *x, uint64_t bit)
	{
		assert(bit < 64);
		return (uint8_t) ((*x >> bit) & 1);
	}

	static inline uint64_t countEnabledBits(const uint64_t *x)
	{
		return (uint64_t) __builtin_popcountll(*x);
	}

	//! Bytes to add to size to reach the next multiple of alignment (a power
	//! of two); 0 when size is already a multiple.
	static inline size_t fixAlignment(size_t size, size_t alignment)
	{
		assert(alignment != 0 && (alignment & (alignment - 1)) == 0);
		return (alignment - (size & (alignment - 1))) & (alignment - 1);
	}
};

#endif // KORDO_BIT_MANIPULATION_HPP
