// Metadata attributes of the calling thread, by dotted key.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Metadata.hpp"
#include "Report.hpp"

using namespace lumo;

namespace {

// The calling thread's metadata for an operation on key.
ThreadRecord &keyedMetadata(const char *function, const char *key)
{
	// Fetched before the key is checked, so a complaint from threadMetadata comes ahead of the one
	// about a null key.
	ThreadRecord &record = threadMetadata("get_thread_metadata");
	if (key == nullptr)
		fatal(function, "key string is NULL");
	return record;
}

// Finds the value or ends in fatal, so the getters need no missing-key case. The result refers
// into the thread's own metadata and is not a copy.
const Json &lookup(const char *function, const char *key)
{
	ThreadRecord &record = keyedMetadata(function, key);
	const Json *value = dotGet(record.metadata, key);
	if (value == nullptr)
		fatal(function, "key not found: %s", key);
	return *value;
}

} // namespace

// A missing key is an ordinary answer here, 0, while the getters treat it as fatal. Callers can
// test with this first.
extern "C" int lumo_attr_has(const char *key)
{
	ThreadRecord &record = keyedMetadata("lumo_attr_has", key);
	return dotGet(record.metadata, key) != nullptr;
}

extern "C" void lumo_attr_set_double(const char *key, double value)
{
	ThreadRecord &record = keyedMetadata("lumo_attr_set_double", key);
	// JSON has no NaN or infinity.
	if (!std::isfinite(value) || !dotSet(record.metadata, key, jsonNumber(value)))
		fatal("lumo_attr_set_double", "json_object_dotset_number() failed");
}

extern "C" double lumo_attr_get_double(const char *key)
{
	const Json &value = lookup("lumo_attr_get_double", key);
	// Integers count as numbers too: a 3 stored through lumo_attr_set_json is returned as 3.0.
	if (!value.is_number())
		fatal("lumo_attr_get_double", "value with key '%s' is not a number", key);
	return value.get<double>();
}

extern "C" void lumo_attr_set_boolean(const char *key, int value)
{
	ThreadRecord &record = keyedMetadata("lumo_attr_set_boolean", key);
	// Any nonzero value is stored as true, so setting 5 reads back as 1.
	if (!dotSet(record.metadata, key, Json(value != 0)))
		fatal("lumo_attr_set_boolean", "json_object_dotset_boolean() failed");
}

extern "C" int lumo_attr_get_boolean(const char *key)
{
	const Json &value = lookup("lumo_attr_get_boolean", key);
	// The numbers 0 and 1 are not booleans in JSON and are refused here.
	if (!value.is_boolean())
		fatal("lumo_attr_get_boolean", "value with key '%s' is not a boolean", key);
	return value.get<bool>() ? 1 : 0;
}

extern "C" void lumo_attr_set_str(const char *key, const char *value)
{
	ThreadRecord &record = keyedMetadata("lumo_attr_set_str", key);
	if (value == nullptr)
		fatal("lumo_attr_set_str", "value string is NULL");
	Json text;
	// The text is converted first; if that fails, dotSet is not reached and the metadata keeps its
	// old value.
	if (!jsonString(value, text) || !dotSet(record.metadata, key, std::move(text)))
		fatal("lumo_attr_set_str", "json_object_dotset_string() failed");
}

extern "C" const char *lumo_attr_get_str(const char *key)
{
	const Json &value = lookup("lumo_attr_get_str", key);
	if (!value.is_string())
		fatal("lumo_attr_get_str", "value with key '%s' is not a string", key);
	// Points into the stored string, so the caller must not free it and should copy it before
	// changing the attribute.
	return value.get_ref<const std::string &>().c_str();
}

extern "C" void lumo_attr_set_json(const char *key, const char *json)
{
	ThreadRecord &record = keyedMetadata("lumo_attr_set_json", key);
	if (json == nullptr)
		fatal("lumo_attr_set_json", "cannot parse json: %s", "(null)");
	// Parsed into a local value, so text that does not parse never reaches the metadata.
	Json value;
	if (!parseJson(json, value))
		fatal("lumo_attr_set_json", "cannot parse json: %s", json);
	if (!dotSet(record.metadata, key, std::move(value)))
		fatal("lumo_attr_set_json", "json_object_dotset_value() failed");
}

extern "C" char *lumo_attr_get_json(const char *key)
{
	const Json &value = lookup("lumo_attr_get_json", key);
	std::string text;
	try {
		// dump throws on strings that are not valid UTF-8. Catching it here keeps the exception
		// from crossing the C interface.
		text = value.dump();
	} catch (const std::exception &) {
		fatal("lumo_attr_get_json", "json_serialize_to_string() failed");
	}
	// Allocated with malloc so that a C caller can release it with free. The extra byte holds the
	// terminator: {"a":1} has 7 characters and takes 8 bytes.
	char *copy = static_cast<char *>(malloc(text.size() + 1));
	if (copy == nullptr)
		fatal("lumo_attr_get_json", "json_serialize_to_string() failed");
	memcpy(copy, text.c_str(), text.size() + 1);
	return copy;
}

// None of the setters here calls storeMetadata, so several of them can be followed by a single
// flush.
extern "C" void lumo_attr_flush(void)
{
	storeMetadata(threadMetadata("lumo_attr_flush"));
}
