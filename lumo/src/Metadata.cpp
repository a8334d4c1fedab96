#include "Metadata.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

#include "FileSystem.hpp"
#include "Report.hpp"

namespace lumo {

namespace {

bool validUtf8(const std::string &text)
{
	try {
		(void) Json(text).dump();
		return true;
	} catch (const Json::exception &) {
		return false;
	}
}

// Builds the value from the parser's events.  It differs from the library's
// own builder in two ways: it refuses nesting deeper than maxJsonDepth before
// anything that deep exists, and it finds repeated members through a hash
// index per open object, where the ordered object would search its members
// one by one for every new one (quadratic in the width of an object).
class Builder : public nlohmann::json_sax<Json> {
	struct Open {
		Json *container;
		// Member name -> position, objects only.
		std::unordered_map<std::string, size_t> members;
	};

	Json &_root;
	std::vector<Open> _open;
	// Where an object's next value goes, set by its key.
	Json *_slot = nullptr;

	bool put(Json value)
	{
		if (_open.empty()) {
			_root = std::move(value);
			return true;
		}
		Json &container = *_open.back().container;
		if (container.is_array())
			container.get_ref<Json::array_t &>().push_back(std::move(value));
		else
			*_slot = std::move(value);
		return true;
	}

	bool openContainer(Json value)
	{
		if (_open.size() >= maxJsonDepth) {
			tooDeep = true;
			return false;
		}
		put(std::move(value));
		Json *container = &_root;
		if (!_open.empty()) {
			Json &parent = *_open.back().container;
			container = parent.is_array() ? &parent.get_ref<Json::array_t &>().back() : _slot;
		}
		// A child stays where it is while it is open: its parent grows only
		// after the child has closed.
		_open.push_back(Open{container, {}});
		return true;
	}

	bool closeContainer()
	{
		_open.pop_back();
		return true;
	}

public:
	bool tooDeep = false;

	explicit Builder(Json &root) : _root(root)
	{
	}

	bool null() override
	{
		return put(Json());
	}

	bool boolean(bool value) override
	{
		return put(Json(value));
	}

	bool number_integer(number_integer_t value) override
	{
		return put(Json(value));
	}

	bool number_unsigned(number_unsigned_t value) override
	{
		return put(Json(value));
	}

	bool number_float(number_float_t value, const string_t &) override
	{
		return put(Json(value));
	}

	bool string(string_t &value) override
	{
		return put(Json(std::move(value)));
	}

	bool binary(binary_t &value) override
	{
		return put(Json::binary(std::move(value)));
	}

	bool start_object(size_t) override
	{
		return openContainer(Json::object());
	}

	bool key(string_t &name) override
	{
		Open &top = _open.back();
		// The ordered object is a vector of members: appending to it directly
		// skips its own linear search, which the index makes unnecessary.
		Json::object_t::Container &members = top.container->get_ref<Json::object_t &>();
		auto found = top.members.find(name);
		if (found != top.members.end()) {
			_slot = &members[found->second].second;
			return true;
		}
		top.members.emplace(name, members.size());
		members.emplace_back(std::move(name), Json());
		_slot = &members.back().second;
		return true;
	}

	bool end_object() override
	{
		return closeContainer();
	}

	bool start_array(size_t) override
	{
		return openContainer(Json::array());
	}

	bool end_array() override
	{
		return closeContainer();
	}

	bool parse_error(size_t, const std::string &, const Json::exception &) override
	{
		return false;
	}
};

} // namespace

bool parseJson(const char *text, Json &out)
{
	Json value;
	Builder builder(value);
	bool parsed = false;
	try {
		// The parser skips a leading UTF-8 byte-order mark itself.
		parsed = Json::sax_parse(text, &builder);
	} catch (const std::exception &) {
		return false;
	}
	if (builder.tooDeep) {
		error("metadata_parse", "json nested deeper than %zu levels", maxJsonDepth);
		return false;
	}
	if (!parsed)
		return false;
	out = std::move(value);
	return true;
}

const Json *dotGet(const Json &root, const char *key)
{
	const Json *object = &root;
	const char *segment = key;
	for (;;) {
		if (!object->is_object())
			return nullptr;
		const char *dot = strchr(segment, '.');
		std::string name = (dot != nullptr) ? std::string(segment, dot) : std::string(segment);
		auto member = object->find(name);
		if (member == object->end())
			return nullptr;
		if (dot == nullptr)
			return &*member;
		object = &*member;
		segment = dot + 1;
	}
}

bool dotSet(Json &root, const char *key, Json value)
{
	size_t parts = 1;
	for (const char *dot = strchr(key, '.'); dot != nullptr; dot = strchr(dot + 1, '.'))
		parts++;
	if (parts > maxKeyParts) {
		error("metadata_dotset", "key of %zu parts, more than %zu", parts, maxKeyParts);
		return false;
	}
	if (!validUtf8(key))
		return false;
	try {
		Json *object = &root;
		const char *segment = key;
		for (;;) {
			if (!object->is_object())
				return false;
			const char *dot = strchr(segment, '.');
			if (dot == nullptr) {
				(*object)[std::string(segment)] = std::move(value);
				return true;
			}
			std::string name(segment, dot);
			auto member = object->find(name);
			if (member == object->end())
				object = &((*object)[name] = Json::object());
			else
				object = &*member;
			segment = dot + 1;
		}
	} catch (const std::exception &) {
		return false;
	}
}

Json jsonNumber(double value)
{
	// Below 2^53 every whole double is exactly an integer.
	if (std::trunc(value) == value && std::fabs(value) < 9007199254740992.0)
		return Json((int64_t) value);
	return Json(value);
}

bool jsonString(const char *text, Json &out)
{
	std::string copy(text);
	if (!validUtf8(copy))
		return false;
	out = Json(std::move(copy));
	return true;
}

ThreadRecord &threadMetadata(const char *function)
{
	if (rthread.finished)
		fatal(function, "thread already finished");
	if (!rthread.ready)
		fatal(function, "thread not initialized");
	return *rthread.record;
}

void storeMetadata(ThreadRecord &record)
{
	char path[pathMax];
	int length = snprintf(path, sizeof(path), "%s/thread.%d/stream.json", rproc.workDir, (int) record.tid);
	if (length < 0 || (size_t) length >= sizeof(path))
		fatal("thread_metadata_store", "thread trace path too long: %s/thread.%d/stream.json",
			rproc.workDir, (int) record.tid);

	std::string text;
	try {
		text = record.metadata.dump(4);
	} catch (const std::exception &) {
		fatal("thread_metadata_store", "failed to write thread metadata");
	}

	// Never through a symbolic link; the first store must create the file.
	int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
	flags |= record.metadataCreated ? O_TRUNC : O_EXCL;
	int fd = openat(record.workDirFd, "stream.json", flags, 0666);
	if (fd < 0)
		fatal("thread_metadata_store", "failed to write thread metadata");
	record.metadataCreated = true;
	int written = writeAll(fd, text.data(), text.size());
	if (close(fd) != 0 || written != 0)
		fatal("thread_metadata_store", "failed to write thread metadata");
}

} // namespace lumo
