// Writes the seed corpus of the input fuzz target (fuzz-seeds/) from the
// fixtures of the input tests and liblumo's golden stream:
//   lumo-emu-fuzz-seeds <seed folder> <golden.obs>
// Each seed is a "stream.json", a NUL byte and a "stream.obs".

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "lumo/support/TraceWriter.hpp"

using namespace testtrace;

namespace {

void seed(const std::string &folder, const std::string &name, const Thread &thread, const std::string &stream)
{
	std::string content = metadataTextOf(thread);
	content.push_back('\0');
	content += stream;
	writeFile(folder + "/" + name, content);
}

void seed(const std::string &folder, const std::string &name, const Thread &thread)
{
	seed(folder, name, thread, streamBytes(thread.events));
}

Thread base()
{
	Thread th;
	th.cpus = {{0, 0}, {1, 1}};
	th.events = {event("OHx", 10, fields({le<int32_t>(0), le<int32_t>(1), le<uint64_t>(7)})),
		event("6Tc", 20, fields({le<uint32_t>(1), le<uint32_t>(2)})), event("OF[", 30), event("OF]", 31),
		event("OM[", 40, fields({le<int64_t>(5), le<int32_t>(1)})), jumboEvent("6Yc", 50, {1, 0, 0, 0, 'x', 0}),
		jumboEvent("VYc", 60, {}), event("OHe", 70)};
	return th;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc != 3) {
		fprintf(stderr, "usage: %s <seed folder> <golden.obs>\n", argv[0]);
		return 1;
	}
	std::string folder = argv[1];
	std::ifstream golden(argv[2], std::ios::binary);
	std::ostringstream goldenBytes;
	goldenBytes << golden.rdbuf();

	Thread th = base();
	seed(folder, "thread", th);
	seed(folder, "golden", th, goldenBytes.str());

	Thread ranked = base();
	ranked.rank = 1;
	ranked.nranks = 4;
	ranked.require = {{"kordo", "1.1.0"}};
	ranked.marks = {{1, "Step", true, {{5, "five"}}}};
	ranked.comments = true;
	seed(folder, "ranked-with-comments", ranked);

	Thread zero = base();
	zero.events.clear();
	seed(folder, "zero-events", zero);

	Thread cut = base();
	std::string bytes = streamBytes(cut.events);
	bytes.resize(bytes.size() - 3);
	seed(folder, "cut-last-event", cut, bytes);

	Thread backwards = base();
	backwards.events = {event("OHx", 50), event("OHe", 40)};
	seed(folder, "clock-backwards", backwards);

	Thread unfinished = base();
	unfinished.finished = false;
	seed(folder, "unfinished", unfinished);

	Thread badCpus = base();
	badCpus.cpus = {{0, 0}, {1, 1}, {3, 2}};
	seed(folder, "cpu-index-out-of-bounds", badCpus);

	// One label event of each tasking model: whole, without its NUL, and
	// with an id but no label.
	Thread labels = base();
	labels.events = {event("OHx", 10, fields({le<int32_t>(0), le<int32_t>(1), le<uint64_t>(7)})),
		jumboEvent("6Yc", 20, {1, 0, 0, 0, 'w', 'o', 'r', 'k', 0}), jumboEvent("VYc", 30, {2, 0, 0, 0, 'n', 'o'}),
		jumboEvent("POc", 40, {3, 0, 0, 0}), event("OHe", 50)};
	seed(folder, "label-events", labels);

	seed(folder, "bad-magic", th, "LUMO" + streamBytes(th.events).substr(4));
	return 0;
}
