#ifndef LUMO_EMU_DEBUG_MESSAGE_HPP
#define LUMO_EMU_DEBUG_MESSAGE_HPP

// DEBUG lines on the replay's hot paths.  debug() checks the flag itself,
// but only after its arguments were evaluated: a channel set would format
// its value texts on every event.  The macro tests the flag first, so with
// debug output off no argument is evaluated at all.

#include "Messages.hpp"

#define LUMOEMU_DEBUG(function, ...)                                   \
	do {                                                           \
		if (__builtin_expect(::lumoemu::is_debug_enabled != 0, 0)) \
			::lumoemu::debug(function, __VA_ARGS__);         \
	} while (0)

#endif // LUMO_EMU_DEBUG_MESSAGE_HPP
