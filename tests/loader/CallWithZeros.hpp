#ifndef KORDO_TESTS_LOADER_CALL_WITH_ZEROS_HPP
#define KORDO_TESTS_LOADER_CALL_WITH_ZEROS_HPP

//! Calls a stub with a zero of every parameter type.
template <typename R, typename... A>
void callWithZeros(const char *, R (*function)(A...))
{
	function(A{}...);
}

void callEveryFunction();

#endif // KORDO_TESTS_LOADER_CALL_WITH_ZEROS_HPP
