// The library version check and model requirements.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Metadata.hpp"
#include "Report.hpp"

namespace lumo {

namespace {

struct Version {
	long major;
	long minor;
	long patch;
};

// Takes the next token ended by one of delimiters (or the end), skipping
// leading delimiters; null when none is left.
char *nextToken(char **cursor, const char *delimiters)
{
	// Runs of leading delimiters count as one, so "1..2" gives the same tokens as "1.2".
	char *start = *cursor + strspn(*cursor, delimiters);
	if (*start == '\0') {
		*cursor = start;
		return nullptr;
	}
	char *end = start + strcspn(start, delimiters);
	// The delimiter becomes a NUL that ends the token, and the cursor moves past it. At the end of
	// the text the cursor stays on the final NUL, so the next call returns null.
	if (*end != '\0')
		*end++ = '\0';
	*cursor = end;
	return start;
}

// Reads one number and advances the cursor past it. The whole version in text serves only the
// messages, and out is written only on success.
bool parseNumber(char **cursor, const char *delimiters, const char *name, const char *text, long &out)
{
	char *token = nextToken(cursor, delimiters);
	if (token == nullptr) {
		error("version_parse", "missing %s number: %s", name, text);
		return false;
	}
	// A whole decimal token: digits, optionally after a minus sign.
	const char *digits = (token[0] == '-') ? token + 1 : token;
	// strtol alone would accept leading blanks and a plus sign, so " 1" and "+1" are refused here.
	// A minus passes, which gives negative numbers their own message below.
	if (*digits == '\0' || strspn(digits, "0123456789") != strlen(digits)) {
		error("version_parse", "failed to parse %s number: %s", name, text);
		return false;
	}
	// strtol reports overflow through errno and never clears it, so a stale value would look like
	// a failure.
	errno = 0;
	char *end = nullptr;
	long value = strtol(token, &end, 10);
	if (errno != 0 || *end != '\0') {
		error("version_parse", "failed to parse %s number: %s", name, text);
		return false;
	}
	if (value < 0) {
		error("version_parse", "invalid negative %s number: %s", name, text);
		return false;
	}
	out = value;
	return true;
}

// Needs all three numbers, in order. The patch also ends at a '-', so "1.2.3-rc1" gives 1, 2, 3
// and the rest is ignored, while "1.2-rc1" fails on its minor number.
bool parseVersion(const char *text, Version &version)
{
	char copy[64];
	// nextToken writes into the text, so the parsing runs on a copy. At most 63 characters fit
	// with the NUL.
	if (strlen(text) >= sizeof(copy)) {
		error("version_parse", "version too long: %s", text);
		return false;
	}
	strcpy(copy, text);
	char *cursor = copy;
	return parseNumber(&cursor, ".", "major", text, version.major)
		&& parseNumber(&cursor, ".", "minor", text, version.minor)
		&& parseNumber(&cursor, ".-", "patch", text, version.patch);
}

} // namespace

void requireModel(const char *function, const char *model, const char *version)
{
	ThreadRecord &record = *rthread.record;
	// These checks rely on fatal not returning: the next one already reads through model.
	if (model == nullptr)
		fatal(function, "model string is NULL");
	if (strchr(model, ' ') != nullptr || strchr(model, '.') != nullptr)
		fatal(function, "malformed model name");
	if (strlen(model) < 2)
		fatal(function, "model name must have more than 1 character");
	if (version == nullptr)
		fatal(function, "version string is NULL");
	// Parsed only to validate it; the metadata gets the string as the caller wrote it.
	Version parsed;
	if (!parseVersion(version, parsed))
		fatal(function, "failed to parse provided version \"%s\"", version);

	char key[128];
	// snprintf returns the length it needed, so 128 or more means a cut key. The prefix takes 13
	// characters, which leaves 114 for the model name.
	int length = snprintf(key, sizeof(key), "lumo.require.%s", model);
	if (length < 0 || (size_t) length >= sizeof(key))
		fatal(function, "model name too long");
	Json value;
	if (!jsonString(version, value) || !dotSet(record.metadata, key, std::move(value)))
		fatal(function, "json_object_dotset_string() failed");
}

} // namespace lumo

using namespace lumo;

extern "C" void lumo_version_check_str(const char *version)
{
	const char *function = "lumo_version_check_str";
	if (version == nullptr)
		fatal(function, "lumo version string is NULL");
	Version wanted;
	if (!parseVersion(version, wanted))
		fatal(function, "failed to parse provided version \"%s\"", version);
	Version own;
	if (!parseVersion(LUMO_LIB_VERSION, own))
		fatal(function, "failed to parse expected version \"%s\"", LUMO_LIB_VERSION);
	// Patch numbers never break compatibility; a newer minor only adds.
	if (wanted.major != own.major)
		fatal(function, "incompatible lumo major version: wants %s, got %s", version, LUMO_LIB_VERSION);
	// With equal majors, a library at 1.5 serves a program that wants 1.3 but refuses one that
	// wants 1.6.
	if (own.minor < wanted.minor)
		fatal(function, "incompatible lumo minor version: wants %s, got %s", version, LUMO_LIB_VERSION);
}

extern "C" void lumo_thread_require(const char *model, const char *version)
{
	// Must come first: requireModel dereferences the thread's record at once, and that pointer is
	// null before lumo_thread_init.
	if (!rthread.ready)
		fatal("lumo_thread_require", "thread not initialized");
	requireModel("lumo_thread_require", model, version);
}
