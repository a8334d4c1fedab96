#include "Metadata.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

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

} // namespace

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
	int fd = open(path, flags, 0666);
	if (fd < 0)
		fatal("thread_metadata_store", "failed to write thread metadata");
	record.metadataCreated = true;
	int written = writeAll(fd, text.data(), text.size());
	if (close(fd) != 0 || written != 0)
		fatal("thread_metadata_store", "failed to write thread metadata");
}

} // namespace lumo
