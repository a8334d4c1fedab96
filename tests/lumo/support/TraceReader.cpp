/*
 * Reads a trace directory back into memory and throws FormatError at the first departure from the
 * format that it checks. readTrace finds the thread directories by their "stream.json" and passes
 * each pair of files to readMetadata and readStream, which both load the whole file through
 * readFile. Records have no index, so each one's size must be decoded to find the next.
 */
#include "TraceReader.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace trace {

std::string readFile(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
		throw FormatError("cannot open " + path);
	std::ostringstream content;
	content << in.rdbuf();
	return content.str();
}

namespace {

uint64_t littleEndian(const std::string &bytes, size_t at, size_t width)
{
	uint64_t value = 0;
	// The cast to uint8_t comes first because a plain char of 0x80 or more may be negative and
	// would spread its sign over the higher bytes.
	for (size_t i = 0; i < width; i++)
		value |= (uint64_t) (uint8_t) bytes[at + i] << (8 * i);
	return value;
}

} // namespace

std::vector<Event> readStream(const std::string &path)
{
	const std::string bytes = readFile(path);
	if (bytes.size() < 8)
		throw FormatError(path + ": incomplete stream header");
	if (bytes.compare(0, 4, "lumo") != 0)
		throw FormatError(path + ": bad magic");
	if (littleEndian(bytes, 4, 4) != 1)
		throw FormatError(path + ": bad version");

	std::vector<Event> events;
	size_t at = 8;
	while (at < bytes.size()) {
		// A record starts with 12 fixed bytes: one of flags, three of event code and eight of
		// clock.
		if (bytes.size() - at < 12)
			throw FormatError(path + ": incomplete event header");
		Event event;
		event.offset = at;
		event.flags = (uint8_t) bytes[at];
		event.mcv = bytes.substr(at + 1, 3);
		event.clock = littleEndian(bytes, at + 4, 8);
		if (event.flags & 0xe0)
			throw FormatError(path + ": reserved flag bits set");
		size_t nibble = event.flags & 0x0f;
		size_t payloadStart = at + 12;
		size_t payloadSize;
		if (event.flags & 0x10) {
			if (nibble != 3)
				throw FormatError(path + ": jumbo event without a 4-byte size");
			if (bytes.size() - payloadStart < 4)
				throw FormatError(path + ": incomplete jumbo size");
			event.jumbo = true;
			payloadSize = (size_t) littleEndian(bytes, payloadStart, 4);
			payloadStart += 4;
		} else {
			// The nibble holds the size less one, with 0 kept for no payload: 1 means 2 bytes and
			// 15 means 16, so a single byte cannot be expressed.
			payloadSize = nibble ? nibble + 1 : 0;
		}
		// Subtracting from the file size, rather than adding to payloadStart, keeps a huge jumbo
		// size from wrapping around.
		if (bytes.size() - payloadStart < payloadSize)
			throw FormatError(path + ": incomplete event");
		event.payload.assign(bytes.begin() + (std::ptrdiff_t) payloadStart,
			bytes.begin() + (std::ptrdiff_t) (payloadStart + payloadSize));
		at = payloadStart + payloadSize;
		events.push_back(std::move(event));
	}
	return events;
}

nlohmann::ordered_json readMetadata(const std::string &path)
{
	try {
		return nlohmann::ordered_json::parse(readFile(path));
	} catch (const nlohmann::ordered_json::exception &failure) {
		throw FormatError(path + ": " + failure.what());
	}
}

std::vector<Stream> readTrace(const std::string &root)
{
	std::vector<Stream> streams;
	for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
		if (!entry.is_regular_file() || entry.path().filename() != "stream.json")
			continue;
		std::filesystem::path dir = entry.path().parent_path();
		Stream stream;
		stream.relativeDir = std::filesystem::relative(dir, root).string();
		stream.metadata = readMetadata(entry.path().string());
		stream.events = readStream((dir / "stream.obs").string());
		streams.push_back(std::move(stream));
	}
	// Directory iteration has no defined order, so sorting makes the result repeatable.
	std::sort(streams.begin(), streams.end(),
		[](const Stream &a, const Stream &b) { return a.relativeDir < b.relativeDir; });
	return streams;
}

} // namespace trace
