#ifndef KORDO_MATH_SUPPORT_HPP
#define KORDO_MATH_SUPPORT_HPP

#include <type_traits>

//! Integer rounding over unsigned types; reentrant.
class MathSupport {
public:
	MathSupport() = delete;

	//! x / y rounded up; y > 0.  Written without x + y - 1 so that it also
	//! holds for x near the type's maximum.
	template <typename T>
	static constexpr T ceil(T x, T y)
	{
		static_assert(std::is_integral<T>::value && std::is_unsigned<T>::value, "MathSupport works on unsigned integers");
		return x / y + ((x % y) != 0 ? 1 : 0);
	}

	//! The smallest multiple of m that is not below n; m > 0.  The caller
	//! makes sure that multiple fits in T.
	template <typename T>
	static constexpr T closestMultiple(T n, T m)
	{
		return m * ceil(n, m);
	}
};

#endif // KORDO_MATH_SUPPORT_HPP
