// Encoding and decoding of event records, so that no caller touches the
// flag bits.

#include "Event.hpp"

#include <cstring>

#include "Report.hpp"

using namespace lumo;

namespace {

// A null record is refused before it is touched.
inline void checkEvent(const char *function, const lumo_ev *ev)
{
	if (__builtin_expect(ev == nullptr, 0))
		fatal(function, "event is NULL");
}

} // namespace

extern "C" void lumo_ev_set_clock(lumo_ev *ev, uint64_t clock)
{
	checkEvent("lumo_ev_set_clock", ev);
	ev->header.clock = clock;
}

extern "C" uint64_t lumo_ev_get_clock(const lumo_ev *ev)
{
	checkEvent("lumo_ev_get_clock", ev);
	return ev->header.clock;
}

extern "C" void lumo_ev_set_mcv(lumo_ev *ev, const char *mcv)
{
	checkEvent("lumo_ev_set_mcv", ev);
	if (__builtin_expect(mcv == nullptr, 0))
		fatal("lumo_ev_set_mcv", "mcv string is NULL");
	ev->header.model = (uint8_t) mcv[0];
	ev->header.category = (uint8_t) mcv[1];
	ev->header.value = (uint8_t) mcv[2];
}

extern "C" size_t lumo_payload_size(const lumo_ev *ev)
{
	checkEvent("lumo_payload_size", ev);
	return payloadSize(ev);
}

extern "C" size_t lumo_ev_size(const lumo_ev *ev)
{
	checkEvent("lumo_ev_size", ev);
	return sizeof(lumo_ev_header) + payloadSize(ev);
}

extern "C" void lumo_payload_add(lumo_ev *ev, const uint8_t *buf, int size)
{
	checkEvent("lumo_payload_add", ev);
	if (ev->header.flags & LUMO_EV_JUMBO)
		fatal("lumo_payload_add", "event is marked as jumbo");
	// A one-byte payload has no encoding: nibble 0 means "none".
	if (size < 2)
		fatal("lumo_payload_add", "payload size %d too small", size);
	size_t used = normalPayloadSize(ev->header.flags);
	if (used + (size_t) size > LUMO_MAX_PAYLOAD)
		fatal("lumo_payload_add", "no space left for %d bytes", size);
	if (__builtin_expect(buf == nullptr, 0))
		fatal("lumo_payload_add", "payload data is NULL");
	// Fields of 4 and 8 bytes are the common ones: fixed-size copies compile
	// to a single move.
	if (size == 8)
		memcpy(&ev->payload.u8[used], buf, 8);
	else if (size == 4)
		memcpy(&ev->payload.u8[used], buf, 4);
	else
		memcpy(&ev->payload.u8[used], buf, (size_t) size);
	size_t total = used + (size_t) size;
	ev->header.flags = (uint8_t) ((ev->header.flags & ~LUMO_EV_NIBBLE_MASK) | ((total - 1) & LUMO_EV_NIBBLE_MASK));
}
