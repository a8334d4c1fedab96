#ifndef LUMO_EMU_STREAM_HPP
#define LUMO_EMU_STREAM_HPP

// One thread stream of a trace: its "stream.obs" mapped in memory (or any
// byte buffer holding the same bytes) and its parsed "stream.json".
//
// Stream file, all numbers little-endian:
//
//   offset 0   "lumo"                 magic
//   offset 4   uint32 version = 1
//   offset 8   event records, back to back, until the end of the file
//
// Event record:
//
//    0      1       2          3       4                     12
//   +------+-------+----------+-------+---------------------+-----------+
//   |flags | model | category | value | clock (uint64, ns)  | payload   |
//   +------+-------+----------+-------+---------------------+-----------+
//
//   flags & 0x10: jumbo, the payload is a uint32 size s then s bytes: 16 + s
//   else n = flags & 0x0f: 12 bytes when n = 0, else 13 + n (payload n + 1)
//
// Nothing in a record is aligned: the clock sits at byte 4 and payload fields
// are packed, so every multi-byte value is read with memcpy (a 64-bit load
// from an unaligned address faults on 32-bit ARM).  Records are read in
// place and never copied.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "Metadata.hpp"

namespace lumoemu {

constexpr size_t streamHeaderSize = 8;
constexpr size_t eventHeaderSize = 12;
constexpr uint8_t eventJumboFlag = 0x10;
constexpr uint8_t eventNibbleMask = 0x0f;
constexpr uint32_t streamVersion = 1;
constexpr const char *streamMagic = "lumo";
// Longest path the trace keeps (path buffers of 4096 bytes).
constexpr size_t pathMax = 4095;

struct lpt;

struct stream {
	// The event the stream is positioned at: none before the first step and
	// after the last.
	const uint8_t *currentEvent = nullptr;
	// The whole file.
	const uint8_t *data = nullptr;
	// Bytes of "stream.obs", and the same less the header.
	int64_t fileSize = 0;
	int64_t usableSize = 0;
	// Offset of the current event in the file; 8 after loading.
	int64_t readOffset = 0;
	// Clock of the current event plus the clock offset; 0 before the first.
	int64_t lastClock = 0;
	// lastClock less the one before it.
	int64_t deltaClock = 0;
	// Nanoseconds added to every raw clock, set from the loom before the
	// first step.
	int64_t clockOffset = 0;
	// Loom, process and thread of the stream; none for streams that are not
	// thread streams.
	lpt *lptEntry = nullptr;
	// The stream still has events.
	int active = 0;
	// The per-stream order check is off.
	int unordered = 0;
	// Stream folder, its path relative to the trace directory, and the paths
	// of its two files.
	std::string path;
	std::string relpath;
	std::string obspath;
	std::string jsonpath;
	// The parsed "stream.json".
	std::optional<json> metadata;

	// The mapping that data points into, when load_obs made it; unmapped
	// with the stream.
	void *mapping = nullptr;
	size_t mappingLength = 0;

	stream() = default;
	stream(const stream &) = delete;
	stream &operator=(const stream &) = delete;
	~stream();
};

// Maps "<stream folder>/stream.obs" read-only as a private copy and checks
// its header (stream_load_buffer).  Opening for reading only lets a trace on
// a read-only file system or of another user load.  0, or -1 after the
// messages of every failing step.
int load_obs(stream &s);

// The same checks on bytes already in memory, which must stay valid and
// unchanged while the stream is used: the header, the usable size and the
// position before the first event.  A stream of 0 bytes is "empty".
// 0 or -1.
int stream_load_buffer(stream &s, const uint8_t *data, int64_t size);

// Unaligned little-endian field reads from the stream data.
inline uint32_t read_u32(const uint8_t *at)
{
	uint32_t value;
	memcpy(&value, at, sizeof(value));
	return value;
}

inline int64_t read_i64(const uint8_t *at)
{
	int64_t value;
	memcpy(&value, at, sizeof(value));
	return value;
}

// Size of the record at event, of which available bytes (at least 1) are in
// the file: 0 when the bytes needed to know the size (the jumbo size field)
// are not all there.  Computed in 64 bits, so a jumbo size near 4 GiB cannot
// wrap.
inline int64_t event_size(const uint8_t *event, int64_t available)
{
	uint8_t flags = event[0];
	if (flags & eventJumboFlag) {
		if (available < (int64_t) (eventHeaderSize + sizeof(uint32_t)))
			return 0;
		return (int64_t) (eventHeaderSize + sizeof(uint32_t)) + (int64_t) read_u32(event + eventHeaderSize);
	}
	uint8_t nibble = flags & eventNibbleMask;
	return nibble == 0 ? (int64_t) eventHeaderSize : (int64_t) eventHeaderSize + 1 + nibble;
}

// The raw clock of a record, read as signed.
inline int64_t event_raw_clock(const uint8_t *event)
{
	return read_i64(event + 4);
}

} // namespace lumoemu

#endif // LUMO_EMU_STREAM_HPP
