// lumodump: every event of a trace in clock order, one line each, with its
// description from the signature list of its model or its raw payload.

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "Describe.hpp"
#include "emu/Messages.hpp"
#include "emu/Model.hpp"
#include "emu/Player.hpp"
#include "emu/Trace.hpp"

using namespace lumoemu;

namespace {

// Help and wrong usage share this exit, so -h also ends with a failure status.
[[noreturn]] void usage()
{
	fprintf(stderr, "Usage: lumodump [-x] DIR\n");
	fprintf(stderr, "\n");
	fprintf(stderr, "Dumps the events of the trace to the standard output.\n");
	fprintf(stderr, "\n");
	fprintf(stderr, "  DIR      Directory containing lumo traces (%s) or single stream.\n", ".obs");
	fprintf(stderr, "\n");
	exit(EXIT_FAILURE);
}

// The description of the event just taken, or -1 after the messages.
int decode_event(const model_registry &registry, const emu_ev &ev, char *out, size_t size)
{
	// Plain char may be signed; without the cast, a byte above 127 would give a negative index.
	unsigned char id = (unsigned char) ev.mcv[0];
	const model_spec *spec = registry.registered[id] ? registry.spec[id] : nullptr;
	if (spec == nullptr) {
		error("decode_event", "no model registered for %c", ev.mcv[0]);
		error("decode_event", "failed to decode event %s", ev.mcv);
		return -1;
	}
	// The first character only selects the model; the signature is searched with the whole code.
	const evspec *signature = model_evspec_find(spec->evspec, ev.mcv);
	if (signature == nullptr) {
		error("decode_event", "cannot find event definition for %s", ev.mcv);
		error("decode_event", "failed to decode event %s", ev.mcv);
		return -1;
	}
	if (lumodump::describe_event(*signature, ev.payload, ev.payloadSize, out, size) != 0) {
		error("decode_event", "cannot print event signature for %s", ev.mcv);
		error("decode_event", "failed to decode event %s", ev.mcv);
		return -1;
	}
	return 0;
}

} // namespace

int main(int argc, char *argv[])
{
	progname = "lumodump";

	int hexMode = 0;
	int opt;
	while ((opt = getopt(argc, argv, "hx")) != -1) {
		if (opt == 'x')
			hexMode = 1;
		else
			usage();
	}
	if (optind >= argc) {
		error(nullptr, "bad usage: missing directory");
		usage();
	}

	// Static storage keeps the registry off the stack of main.
	static model_registry registry;
	if (models_register(registry) != 0) {
		error(nullptr, "failed to register models");
		return -1;
	}

	trace t;
	if (trace_load(t, argv[optind]) != 0) {
		error(nullptr, "failed to load trace: %s", argv[optind]);
		return EXIT_FAILURE;
	}

	// The player works on the loaded trace, so loading has to succeed first.
	player p;
	if (player_init(p, t, 1) != 0) {
		error(nullptr, "player_init failed");
		return EXIT_FAILURE;
	}

	char description[lumodump::describeBufferSize];
	int status;
	// Zero means p.ev holds a new event. Any other status ends the loop, but only a negative one
	// counts as a failure afterwards.
	while ((status = player_step(p)) == 0) {
		const emu_ev &ev = p.ev;
		printf("%10lli  %c%c%c  %s  ", (long long) ev.rclock, ev.mcv[0], ev.mcv[1], ev.mcv[2],
			p.previous->relpath.c_str());
		// Raw mode consults no signature, so it also shows events that no model knows. The bytes 1
		// and 255 print as ":01:ff", and an empty payload prints nothing.
		if (hexMode) {
			for (size_t i = 0; i < ev.payloadSize; i++)
				printf(":%02x", ev.payload[i]);
		} else if (decode_event(registry, ev, description, sizeof(description)) == 0) {
			// Written with fputs because the text may contain a '%', which printf would interpret.
			fputs(description, stdout);
		} else {
			// An event that cannot be decoded keeps its line, and the dump goes on without
			// changing the exit status.
			fputs("UNKNOWN", stdout);
		}
		putchar('\n');
	}
	// Hands over the lines dumped so far before a failure is reported.
	fflush(stdout);
	if (status < 0) {
		error(nullptr, "player_step failed");
		return EXIT_FAILURE;
	}
	return EXIT_SUCCESS;
}
