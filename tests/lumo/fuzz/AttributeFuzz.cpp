// What the attribute setters take from their caller: a dotted key and, for
// lumo_attr_set_json, a JSON text.  The C interface aborts on every refusal,
// so the target calls the code behind it.
//
// Input: the key, a newline, then the JSON text; without a newline the whole
// input is the text, under the key "x".  Each part ends at its first NUL, as
// the C strings the interface takes do.
//
// Checked beside the sanitizers: the parser accepts exactly what the JSON
// library's own parser accepts at up to maxJsonDepth levels, with the same
// value and member order, and refuses everything deeper; a key of up to
// maxKeyParts parts that reaches only objects is set and reads back; the
// metadata then serialises in both forms the library writes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Metadata.hpp"

using lumo::Json;

namespace {

// The nesting of value, or limit + 1 for anything deeper.
size_t depthUpTo(const Json &value, size_t limit)
{
	if (!value.is_structured())
		return 0;
	if (limit == 0)
		return 1;
	size_t deepest = 0;
	for (const Json &child : value) {
		size_t depth = depthUpTo(child, limit - 1);
		if (depth > deepest)
			deepest = depth;
	}
	return deepest + 1;
}

size_t keyParts(const std::string &key)
{
	size_t parts = 1;
	for (char c : key)
		parts += (c == '.');
	return parts;
}

// A thread's metadata as it starts, so that keys meet strings and numbers.
Json startingMetadata()
{
	Json metadata = Json::object();
	metadata["version"] = 3;
	metadata["lumo"]["lib"]["version"] = "1.13.0";
	metadata["lumo"]["part"] = "thread";
	metadata["lumo"]["tid"] = 5;
	return metadata;
}

void check(bool condition)
{
	if (!condition)
		abort();
}

} // namespace

// Refused inputs make the library print one line each, which would flood the
// run's log; libFuzzer's own output and the sanitizers' reports go to a copy
// of standard error that this option keeps.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
	static std::vector<char *> arguments;
	static char quiet[] = "-close_fd_mask=2";
	arguments.assign(*argv, *argv + *argc);
	arguments.push_back(quiet);
	arguments.push_back(nullptr);
	*argc += 1;
	*argv = arguments.data();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string input(reinterpret_cast<const char *>(data), size);
	size_t newline = input.find('\n');
	std::string key = (newline == std::string::npos) ? "x" : input.substr(0, newline);
	std::string text = (newline == std::string::npos) ? input : input.substr(newline + 1);
	key.resize(strlen(key.c_str()));
	text.resize(strlen(text.c_str()));

	Json value;
	bool parsed = lumo::parseJson(text.c_str(), value);

	Json reference;
	bool referenceParsed = true;
	try {
		reference = Json::parse(text);
	} catch (const Json::exception &) {
		referenceParsed = false;
	}
	if (!referenceParsed || depthUpTo(reference, lumo::maxJsonDepth) > lumo::maxJsonDepth) {
		check(!parsed);
		value = Json(text.size());
	} else {
		check(parsed);
		check(value == reference);
		check(value.dump() == reference.dump());
	}

	Json metadata = startingMetadata();
	Json expected = value;
	bool set = lumo::dotSet(metadata, key.c_str(), std::move(value));
	if (keyParts(key) > lumo::maxKeyParts)
		check(!set);
	if (set) {
		const Json *stored = lumo::dotGet(metadata, key.c_str());
		check(stored != nullptr && *stored == expected);
	}
	// What thread_metadata_store and lumo_attr_get_json write.
	(void) metadata.dump(4);
	(void) metadata.dump();
	return 0;
}
