#ifndef KORDO_TESTS_LUMO_TRACE_READER_HPP
#define KORDO_TESTS_LUMO_TRACE_READER_HPP

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

// An independent reader of trace directories, written from the format alone
// (it uses nothing of liblumo), so that what the library writes is checked
// against the format rather than against itself.
namespace trace {

struct FormatError : std::runtime_error {
	using std::runtime_error::runtime_error;
};

struct Event {
	std::string mcv;
	uint8_t flags = 0;
	uint64_t clock = 0;
	bool jumbo = false;
	// Normal payload, or the jumbo data (without its size field).
	std::vector<uint8_t> payload;
	// Position of the record in the file.
	size_t offset = 0;

	// Little-endian field of the payload at byte offset.
	template <typename T>
	T field(size_t at) const
	{
		if (at + sizeof(T) > payload.size())
			throw FormatError("payload field out of range");
		T value = 0;
		for (size_t i = 0; i < sizeof(T); i++)
			value = (T) (value | (T) ((uint64_t) payload[at + i] << (8 * i)));
		return value;
	}
};

// Parses a stream file: header, then records back to back.  Throws
// FormatError for a bad header or a cut-off record.
std::vector<Event> readStream(const std::string &path);

// Parses a metadata file, keeping member order.
nlohmann::ordered_json readMetadata(const std::string &path);

std::string readFile(const std::string &path);

struct Stream {
	// Thread directory relative to the trace root.
	std::string relativeDir;
	nlohmann::ordered_json metadata;
	std::vector<Event> events;
};

// Every thread directory holding a "stream.json" below root, in relative
// path order.
std::vector<Stream> readTrace(const std::string &root);

} // namespace trace

#endif // KORDO_TESTS_LUMO_TRACE_READER_HPP
