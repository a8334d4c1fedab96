// libFuzzer target of the emulator's input: the metadata reader with the
// system checks, then the stream reader and the player over every event,
// each of which the dump's renderer describes with its registered signature.
// Every jumbo event also goes through the reader that the three task-type
// handlers ("6Yc", "VYc", "POc") share, and a label it accepts declares a
// type.
//
// An input is a "stream.json" and a "stream.obs" separated by the first NUL
// byte (no NUL: the stream file is empty).  The stream bytes are copied to a
// buffer of exactly their size, so a read past its end is reported.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Describe.hpp"
#include "emu/Messages.hpp"
#include "emu/Model.hpp"
#include "emu/Player.hpp"
#include "emu/System.hpp"
#include "emu/Task.hpp"
#include "emu/Trace.hpp"

using namespace lumoemu;

namespace {

void quiet(const char *, size_t, void *)
{
}

std::unique_ptr<stream> makeStream(const char *relpath)
{
	auto s = std::make_unique<stream>();
	s->relpath = relpath;
	s->path = std::string("fuzz/") + relpath;
	s->jsonpath = s->path + "/stream.json";
	s->obspath = s->path + "/stream.obs";
	return s;
}

// Reads every byte the current event claims as its own.
unsigned touch(const emu_ev &ev)
{
	unsigned sum = (unsigned char) ev.mcv[0] + (unsigned char) ev.mcv[1] + (unsigned char) ev.mcv[2];
	for (size_t i = 0; i < ev.payloadSize; i++)
		sum += ev.payload[i];
	return sum;
}

// The nine models, compiled once for every input.
const model_registry &registry()
{
	static model_registry models;
	static int registered = models_register(models);
	(void) registered;
	return models;
}

// Renders the event from a copy of exactly its payload, so a read past the
// record is reported, not only one past the stream.
unsigned describe(const emu_ev &ev)
{
	const model_registry &r = registry();
	unsigned char id = (unsigned char) ev.mcv[0];
	if (!r.registered[id])
		return 0;
	const evspec *spec = model_evspec_find(r.spec[id]->evspec, ev.mcv);
	if (spec == nullptr)
		return 0;
	std::vector<uint8_t> payload(ev.payload, ev.payload + ev.payloadSize);
	char out[lumodump::describeBufferSize];
	if (lumodump::describe_event(*spec, payload.empty() ? nullptr : payload.data(), payload.size(), out,
		    sizeof(out)) != 0)
		return 1;
	return (unsigned) strlen(out);
}

// The label handlers' reader over a copy of exactly the event's bytes, as
// each of the three type events.
unsigned declare_type(const emu_ev &ev, task_info &info)
{
	if (!ev.isJumbo)
		return 0;
	std::vector<uint8_t> payload(ev.payload, ev.payload + ev.payloadSize);
	emu_ev copy = ev;
	copy.payload = payload.data();
	unsigned sum = 0;
	for (const char *mcv : {"6Yc", "VYc", "POc"}) {
		memcpy(copy.mcv, mcv, sizeof(copy.mcv));
		uint32_t id;
		const char *label;
		if (task_type_event_read(&copy, "fuzz", &id, &label) != 0)
			continue;
		sum += (unsigned) strlen(label);
		if (task_type_create(&info, id, label) == 0)
			sum += task_type_find(&info, id)->gid;
	}
	return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	set_message_sink(quiet, nullptr);

	const uint8_t *nul = static_cast<const uint8_t *>(memchr(data, 0, size));
	size_t jsonLength = nul != nullptr ? (size_t) (nul - data) : size;
	const uint8_t *obsStart = nul != nullptr ? nul + 1 : data + size;
	std::vector<uint8_t> obs(obsStart, data + size);
	// A buffer of 0 bytes still needs a valid address.
	obs.reserve(1);

	volatile unsigned sink = 0;

	// Ordered: the emulator's way, through the system.
	{
		trace t;
		t.tracedir = "fuzz";
		auto s = makeStream("loom.f/proc.1/thread.1");
		if (stream_load_json_text(*s, reinterpret_cast<const char *>(data), jsonLength) == 0 &&
			stream_load_buffer(*s, obs.data(), (int64_t) obs.size()) == 0) {
			t.streams.push_back(std::move(s));
			lumoemu::system sys;
			emu_args args;
			// No clock-offset file there: the table stays empty.
			args.tracedir = "/nonexistent/lumo-emu-fuzz";
			if (system_init(sys, args, t) == 0) {
				player p;
				task_info types;
				if (player_init(p, t, 0) == 0 && check_clock_gate(t) == 0) {
					while (player_step(p) == 0)
						sink = sink + touch(p.ev) + declare_type(p.ev, types);
				}
			}
		}
	}

	// Unordered: the dump tool's way, any stream, no system.
	{
		trace t;
		t.tracedir = "fuzz";
		auto s = makeStream("other");
		if (stream_load_buffer(*s, obs.data(), (int64_t) obs.size()) == 0) {
			t.streams.push_back(std::move(s));
			player p;
			if (player_init(p, t, 1) == 0) {
				while (player_step(p) == 0)
					sink = sink + touch(p.ev) + describe(p.ev);
			}
		}
	}
	return 0;
}
