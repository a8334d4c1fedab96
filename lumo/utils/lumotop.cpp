// lumotop: how often each event code occurs in a trace, most frequent first.

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

#include "emu/Emu.hpp"
#include "emu/Messages.hpp"
#include "emu/Player.hpp"
#include "emu/Trace.hpp"

using namespace lumoemu;

namespace {

[[noreturn]] void usage()
{
	fprintf(stderr, "Usage: lumotop DIR\n");
	fprintf(stderr, "\n");
	fprintf(stderr, "Show most common events in a trace.\n");
	fprintf(stderr, "\n");
	fprintf(stderr, "  DIR      Directory containing lumo traces (%s) or single stream.\n", ".obs");
	fprintf(stderr, "\n");
	exit(EXIT_FAILURE);
}

// Counted in 64 bits whatever the width of long: a 32-bit count wraps on
// the target after 2^31 events of one code, which a long trace reaches.
using Counts = std::unordered_map<std::string, int64_t>;

void print_counts(const Counts &counts)
{
	std::vector<std::pair<std::string, int64_t>> sorted(counts.begin(), counts.end());
	// Codes compare as unsigned bytes (std::char_traits<char>).
	std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) {
		if (a.second != b.second)
			return a.second > b.second;
		return a.first < b.first;
	});
	for (const auto &entry : sorted)
		printf("%s %10" PRId64 "\n", entry.first.c_str(), entry.second);
}

} // namespace

int main(int argc, char *argv[])
{
	progname = "lumotop";

	int opt;
	while ((opt = getopt(argc, argv, "h")) != -1)
		usage();
	if (optind >= argc) {
		error(nullptr, "bad usage: missing directory");
		usage();
	}

	trace t;
	if (trace_load(t, argv[optind]) != 0) {
		error(nullptr, "failed to load trace: %s", argv[optind]);
		return EXIT_FAILURE;
	}

	player p;
	if (player_init(p, t, 1) != 0) {
		error(nullptr, "player_init failed");
		return EXIT_FAILURE;
	}

	emu_stat stat;
	emu_stat_init(stat);
	Counts counts;
	int status;
	while ((status = player_step(p)) == 0) {
		// A code holds its characters up to the first NUL, as a C string.
		counts[std::string(p.ev.mcv)]++;
		emu_stat_update(stat, p, t);
	}
	emu_stat_report(stat, p, t, 1);
	print_counts(counts);
	fflush(stdout);

	if (status < 0) {
		error(nullptr, "player_step failed");
		return EXIT_FAILURE;
	}
	return EXIT_SUCCESS;
}
