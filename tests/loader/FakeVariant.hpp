#ifndef KORDO_TESTS_LOADER_FAKE_VARIANT_HPP
#define KORDO_TESTS_LOADER_FAKE_VARIANT_HPP

#include <cstdio>
#include <unistd.h>

// The functions that FakeVariantOwn.cpp defines by hand, to show arguments
// and results crossing the stubs unchanged.
#define FAKE_OWN_kordo_config_assert
#define FAKE_OWN_kordo_register_readwrite_depinfo
#define FAKE_OWN_kordo_get_predicted_elapsed_time
#define FAKE_OWN_kordo_create_loop
#define FAKE_OWN_kordo_in_final

//! Every call of the fake variant says which function it reached.
inline void fakeCalled(const char *name)
{
	printf("called %s\n", name);
	fflush(stdout);
}

#endif // KORDO_TESTS_LOADER_FAKE_VARIANT_HPP
