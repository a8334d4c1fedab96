#ifndef KORDO_TESTS_EMULATED_TEST_BUILD_HPP
#define KORDO_TESTS_EMULATED_TEST_BUILD_HPP

// True in tests that run under an emulator (the armhf stage): every thread
// switch there costs milliseconds, so rounds made of switches are fewer.
#ifdef KORDO_TESTS_EMULATED
constexpr bool EmulatedTestBuild = true;
#else
constexpr bool EmulatedTestBuild = false;
#endif

#endif // KORDO_TESTS_EMULATED_TEST_BUILD_HPP
