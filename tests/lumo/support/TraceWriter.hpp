#ifndef KORDO_TESTS_LUMO_TRACE_WRITER_HPP
#define KORDO_TESTS_LUMO_TRACE_WRITER_HPP

// A writer of trace directories for the tests of the emulator and the
// utilities, written from the format alone (nothing of liblumo), so that
// they need neither the runtime nor the library.  A test describes a trace
// as a table of threads, each with its metadata and events; the writer lays
// out "<root>/loom.<loom>/proc.<pid>/thread.<tid>/" with its "stream.obs" and
// "stream.json".  Each thread can also be written broken on purpose: edits of
// its metadata or of its stream bytes, metadata text given whole, comments.
//
// The benchmarks use StreamFileWriter to generate large streams without
// holding them in memory.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testtrace {

// One event: a normal payload of 0 or 2 to 16 bytes, or jumbo data of any
// size (written after its 4-byte size).
struct Event {
	std::string mcv;
	uint64_t clock = 0;
	std::vector<uint8_t> payload;
	bool jumbo = false;
};

Event event(const char *mcv, uint64_t clock, std::vector<uint8_t> payload = {});
Event jumboEvent(const char *mcv, uint64_t clock, std::vector<uint8_t> data);

// Little-endian bytes of a value, and fields packed one after another.
template <typename T>
std::vector<uint8_t> le(T value)
{
	std::vector<uint8_t> bytes(sizeof(T));
	uint64_t bits = 0;
	memcpy(&bits, &value, sizeof(T));
	for (size_t i = 0; i < sizeof(T); i++)
		bytes[i] = (uint8_t) (bits >> (8 * i));
	return bytes;
}
std::vector<uint8_t> fields(std::initializer_list<std::vector<uint8_t>> parts);

struct Cpu {
	int index;
	int phyid;
};

struct MarkType {
	int type;
	std::string title;
	// "stack", else "single".
	bool stack = false;
	std::vector<std::pair<int64_t, std::string>> labels;
};

struct Thread {
	std::string loom = "host";
	int pid = 1;
	int tid = 1;
	int appId = 1;
	// "lumo.rank" and "lumo.nranks" are written when rank is set.
	std::optional<int> rank;
	int nranks = 0;
	std::vector<Cpu> cpus;
	// Models besides "lumo" at "1.1.0", which is always required.
	std::vector<std::pair<std::string, std::string>> require;
	std::vector<MarkType> marks;
	// Further keys, dotted, set in this order after the others.
	std::vector<std::pair<std::string, nlohmann::ordered_json>> extra;
	// "lumo.finished" = 1.
	bool finished = true;
	std::vector<Event> events;

	// Folder below the root; empty: "loom.<loom>/proc.<pid>/thread.<tid>".
	std::string folder;
	// Changes to the metadata object before it is written.
	std::function<void(nlohmann::ordered_json &)> editMetadata;
	// Changes to the stream's bytes before they are written.
	std::function<void(std::string &)> editStream;
	// Written as "stream.json" instead of the metadata when set.
	std::optional<std::string> metadataText;
	// Block and line comments in "stream.json".
	bool comments = false;
	// No "stream.obs" at all.
	bool noStream = false;
};

// Sets a dotted key, creating the objects on the way.
void setDotted(nlohmann::ordered_json &object, const std::string &key, nlohmann::ordered_json value);

nlohmann::ordered_json metadataOf(const Thread &thread);
// The metadata text as written: four-space indentation, comments if asked.
std::string metadataTextOf(const Thread &thread);

// The 8-byte stream header.
std::string streamHeader();
// One record as it lies in the file.
std::string encodeEvent(const Event &event);
// Header and records.
std::string streamBytes(const std::vector<Event> &events);

std::string threadFolder(const Thread &thread);
// Writes the thread's files below root, creating the folders.
void writeThread(const std::string &root, const Thread &thread);
void writeTrace(const std::string &root, const std::vector<Thread> &threads);
void writeFile(const std::string &path, const std::string &content);

// A stream file written record by record.
class StreamFileWriter {
	FILE *_file = nullptr;
	std::string _record;

public:
	explicit StreamFileWriter(const std::string &path);
	~StreamFileWriter();
	StreamFileWriter(const StreamFileWriter &) = delete;
	StreamFileWriter &operator=(const StreamFileWriter &) = delete;

	void add(const Event &event);
	// Flushes and closes; throws on a failed write.
	void close();
};

} // namespace testtrace

#endif // KORDO_TESTS_LUMO_TRACE_WRITER_HPP
