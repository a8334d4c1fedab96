// Marks: user-defined value channels, declared in the metadata and emitted
// as "OM[", "OM]" and "OM=" events.

#include <cstdio>
#include <cstring>

#include "Metadata.hpp"
#include "Process.hpp"
#include "Report.hpp"

using namespace lumo;

namespace {

// Valid types run from 0 to 99; both range messages below spell the bound out as text, so they
// must change with it.
constexpr int32_t markTypes = 100;

// The payload is the 8-byte value followed by the 4-byte type, 12 bytes in host byte order.
void emitMark(const char *function, const char *mcv, int32_t type, int64_t value)
{
	// Called only for its checks: it aborts unless the calling thread is initialised and
	// unfinished.
	threadMetadata("get_thread_metadata");
	if (value == 0)
		fatal(function, "value cannot be 0, type %ld", (long) type);
	lumo_ev ev;
	// lumo_ev_emit copies the whole record and takes its size from the flags, so no byte may stay
	// indeterminate.
	memset(&ev, 0, sizeof(ev));
	lumo_ev_set_mcv(&ev, mcv);
	lumo_ev_set_clock(&ev, clockNow());
	lumo_payload_add(&ev, reinterpret_cast<const uint8_t *>(&value), sizeof(value));
	lumo_payload_add(&ev, reinterpret_cast<const uint8_t *>(&type), sizeof(type));
	lumo_ev_emit(&ev);
}

} // namespace

// Changes only the calling thread's metadata in memory; lumo_thread_free later writes it to
// stream.json.
extern "C" void lumo_mark_type(int32_t type, long flags, const char *title)
{
	const char *function = "lumo_mark_type";
	ThreadRecord &record = threadMetadata("get_thread_metadata");
	if (type < 0 || type >= markTypes)
		fatal(function, "type must be in [0,100) range");
	if (title == nullptr || title[0] == '\0')
		fatal(function, "bad title");

	char key[64];
	snprintf(key, sizeof(key), "lumo.mark.%d", (int) type);
	if (dotGet(record.metadata, key) != nullptr)
		fatal(function, "type %d already defined", (int) type);

	Json text;
	snprintf(key, sizeof(key), "lumo.mark.%d.title", (int) type);
	// Setting the title also creates the object "lumo.mark.<type>", whose presence marks the type
	// as defined here and in lumo_mark_label.
	if (!jsonString(title, text) || !dotSet(record.metadata, key, std::move(text)))
		fatal(function, "json_object_dotset_string() failed for title");
	snprintf(key, sizeof(key), "lumo.mark.%d.chan_type", (int) type);
	if (!dotSet(record.metadata, key, Json((flags & LUMO_MARK_STACK) ? "stack" : "single")))
		fatal(function, "json_object_dotset_string() failed for chan_type");
}

// The type must already be defined by the same thread, since the lookup uses that thread's own
// metadata.
extern "C" void lumo_mark_label(int32_t type, int64_t value, const char *label)
{
	const char *function = "lumo_mark_label";
	ThreadRecord &record = threadMetadata("get_thread_metadata");
	if (type < 0 || type >= markTypes)
		fatal(function, "type must be in [0,100) range");
	if (value <= 0)
		fatal(function, "value must be >0");
	if (label == nullptr || label[0] == '\0')
		fatal(function, "bad label");

	char key[96];
	snprintf(key, sizeof(key), "lumo.mark.%d", (int) type);
	if (dotGet(record.metadata, key) == nullptr)
		fatal(function, "type %d not defined", (int) type);
	// Type 7 with value 5 gives "lumo.mark.7.labels.5"; the first label makes dotSet create the
	// "labels" object.
	snprintf(key, sizeof(key), "lumo.mark.%d.labels.%lld", (int) type, (long long) value);
	if (dotGet(record.metadata, key) != nullptr)
		fatal(function, "label '%s' already defined", label);
	Json text;
	if (!jsonString(label, text) || !dotSet(record.metadata, key, std::move(text)))
		fatal(function, "json_object_dotset_string() failed");
}

// The three emitters differ only in the event code and the function name shown when value is 0.
extern "C" void lumo_mark_push(int32_t type, int64_t value)
{
	emitMark("lumo_mark_push", "OM[", type, value);
}

extern "C" void lumo_mark_pop(int32_t type, int64_t value)
{
	emitMark("lumo_mark_pop", "OM]", type, value);
}

extern "C" void lumo_mark_set(int32_t type, int64_t value)
{
	emitMark("lumo_mark_set", "OM=", type, value);
}
