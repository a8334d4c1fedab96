#ifndef LUMO_EMU_TRACE_HPP
#define LUMO_EMU_TRACE_HPP

// A trace directory: every "stream.json" below it is one stream, whose
// folder also holds the "stream.obs".  Streams are kept in relative-path
// order (byte order), the order of the replay's tie rules.

#include <memory>
#include <string>
#include <vector>

#include "Stream.hpp"

namespace lumoemu {

struct trace {
	// The directory as given, without trailing '/'.
	std::string tracedir;
	// In relative-path order once loaded.
	std::vector<std::unique_ptr<stream>> streams;
};

// Walks path (following symbolic links, at most 50 directories open at once,
// directories before their contents) and loads the stream of every regular
// file named "stream.json"; then sorts the streams.  0 or -1.
int trace_load(trace &t, const char *path);

// Loads the stream whose metadata is at jsonPath, below t's directory, and
// appends it.  0 or -1.
int load_stream(trace &t, const char *jsonPath);

// Parses metadata text and checks its version; the chain of messages of a
// failure ends with "load_json failed for: <jsonpath>".  0 or -1.
int stream_load_json_text(stream &s, const char *text, size_t length);

// Removes every trailing '/'.
void path_remove_trailing(std::string &path);

} // namespace lumoemu

#endif // LUMO_EMU_TRACE_HPP
