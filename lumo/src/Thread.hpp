#ifndef LUMO_THREAD_HPP
#define LUMO_THREAD_HPP

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Process.hpp"

namespace lumo {

using Json = nlohmann::ordered_json;

// The cold part of a thread's record, on the heap from lumo_thread_init to
// lumo_thread_free.  Only its own thread touches it.
struct ThreadRecord {
	int32_t tid = 0;
	// Stream file; -1 once closed.
	int fd = -1;
	// The metadata file has been created: later stores rewrite it.
	bool metadataCreated = false;
	// CPUs declared by lumo_add_cpu, in the order added: (index, physical id).
	std::vector<std::pair<int32_t, int32_t>> cpus;
	bool rankSet = false;
	int32_t rank = 0;
	int32_t nranks = 0;
	// Thread directory under the final process directory (temporary mode).
	char finalDir[pathMax] = {};
	// Thread directory where this thread writes.
	char workDir[pathMax] = {};
	// Descriptors of the two directories (the final one in temporary mode
	// only, else -1): the thread's files are reached through them alone.
	int finalDirFd = -1;
	int workDirFd = -1;
	// The content of "stream.json".
	Json metadata = Json::object();
};

// The hot part, in static TLS so that emitting needs no TLS lookup call.
// Zero until lumo_thread_init; only its own thread touches it.
struct ThreadHot {
	// The 2 MiB event buffer, with slack so that a whole lumo_ev can always be
	// copied behind the fill.
	uint8_t *buffer;
	// Bytes of the buffer in use.
	size_t fill;
	int ready;
	int finished;
	ThreadRecord *record;
};

// Room behind the buffer for a full 28-byte record copy.
constexpr size_t bufferSlack = 32;

extern __thread ThreadHot rthread __attribute__((tls_model("initial-exec")));

// Writes the whole buffer to the stream and empties it; aborts on failure.
void writeBuffer(ThreadHot &thread);

// Appends the "OF[" / "OF]" pair that marks a buffer write.
void emitFlushPair(uint64_t before, uint64_t after);

// Writes the metadata to "stream.json"; aborts on failure.
void storeMetadata(ThreadRecord &record);

// Requires a model in the thread's metadata (the caller checked the thread).
void requireModel(const char *function, const char *model, const char *version);

} // namespace lumo

#endif // LUMO_THREAD_HPP
