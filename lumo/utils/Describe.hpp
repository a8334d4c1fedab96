#ifndef LUMO_UTILS_DESCRIBE_HPP
#define LUMO_UTILS_DESCRIBE_HPP

// Renders an event's description from its compiled signature: the template
// with every "%{name}" and "%<printf conversion>{name}" replaced by the
// argument read from the payload, "%%" by one '%'.
//
// Every argument is read inside the payload the event carries: a value that
// would reach past its end, or a text that does not end inside it, fails
// the description, however the signature places the argument.

#include <cstddef>
#include <cstdint>

#include "emu/Model.hpp"

namespace lumodump {

constexpr size_t describeBufferSize = 1024;

// Writes the description, NUL-terminated, into out (size bytes, at least 1).
// 0, or -1 after its messages (then out holds the text rendered so far).
int describe_event(const lumoemu::evspec &spec, const uint8_t *payload, size_t payloadSize, char *out,
	size_t size);

} // namespace lumodump

#endif // LUMO_UTILS_DESCRIBE_HPP
