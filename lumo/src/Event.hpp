#ifndef LUMO_EVENT_HPP
#define LUMO_EVENT_HPP

#include <cstddef>
#include <cstdint>

#include "lumo.h"

namespace lumo {

// Payload size of a normal event from its flags: 0, or nibble + 1.
inline size_t normalPayloadSize(uint8_t flags)
{
	size_t nibble = flags & LUMO_EV_NIBBLE_MASK;
	return nibble + (nibble != 0);
}

inline size_t payloadSize(const lumo_ev *ev)
{
	if (ev->header.flags & LUMO_EV_JUMBO)
		return (size_t) ev->payload.jumbo.size + sizeof(uint32_t);
	return normalPayloadSize(ev->header.flags);
}

} // namespace lumo

#endif // LUMO_EVENT_HPP
