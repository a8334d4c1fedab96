#ifndef KORDO_PADDED_HPP
#define KORDO_PADDED_HPP

#include <cstddef>
#include <utility>

namespace PaddedDetail {
	//! N bytes of filler; the empty specialisation lets a type whose size is
	//! already a multiple of the line take no extra byte.
	template <size_t N>
	struct Filler {
		char _filler[N];

		constexpr Filler() : _filler{}
		{
		}
	};

	template <>
	struct Filler<0> {
	};

	template <typename T, size_t L>
	constexpr size_t fillerSize()
	{
		return (L - sizeof(T) % L) % L;
	}
}

//! A T followed by filler so that the size is a multiple of L (the cache line
//! size by default).  Elements of an array of it each own their lines when the
//! array itself starts on a line boundary (for instance when it comes from
//! MemoryAllocator::allocAligned); the wrapper adds no alignment of its own.
template <typename T, size_t L = 64>
class Padded : public T, private PaddedDetail::Filler<PaddedDetail::fillerSize<T, L>()> {
	static_assert(L > 0, "the line size must be positive");

public:
	using T::operator=;

	template <typename... ARGS>
	constexpr Padded(ARGS &&... args) : T(std::forward<ARGS>(args)...)
	{
		static_assert(sizeof(Padded) % L == 0, "the filler must round the size up to whole lines");
	}

	//! The wrapped value.
	constexpr T &get()
	{
		return *this;
	}

	constexpr const T &get() const
	{
		return *this;
	}
};

#endif // KORDO_PADDED_HPP
