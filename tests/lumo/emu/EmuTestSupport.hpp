#ifndef KORDO_TESTS_LUMO_EMU_EMU_TEST_SUPPORT_HPP
#define KORDO_TESTS_LUMO_EMU_EMU_TEST_SUPPORT_HPP

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "emu/Messages.hpp"
#include "emu/Player.hpp"
#include "emu/System.hpp"
#include "emu/Trace.hpp"
#include "lumo/support/TempDir.hpp"
#include "lumo/support/TraceWriter.hpp"

// Collects every message line while alive (the program name is "lumoemu"),
// with the given folder written "{dir}" so that expected chains can be
// written as text.
class MessageCapture {
	std::string _text;
	std::string _dir;

	static void sink(const char *line, size_t length, void *context)
	{
		static_cast<MessageCapture *>(context)->_text.append(line, length);
	}

public:
	explicit MessageCapture(std::string dir = "") : _dir(std::move(dir))
	{
		lumoemu::progname = "lumoemu";
		lumoemu::set_message_sink(sink, this);
	}

	~MessageCapture()
	{
		lumoemu::set_message_sink(nullptr, nullptr);
		lumoemu::progname = nullptr;
		lumoemu::is_debug_enabled = 0;
	}

	MessageCapture(const MessageCapture &) = delete;
	MessageCapture &operator=(const MessageCapture &) = delete;

	const std::string &text() const
	{
		return _text;
	}

	void clear()
	{
		_text.clear();
	}

	// The lines without their newline, the folder replaced.
	std::vector<std::string> lines() const
	{
		std::vector<std::string> out;
		size_t start = 0;
		while (start < _text.size()) {
			size_t end = _text.find('\n', start);
			if (end == std::string::npos)
				end = _text.size();
			std::string line = _text.substr(start, end - start);
			if (!_dir.empty()) {
				for (size_t at = line.find(_dir); at != std::string::npos; at = line.find(_dir, at))
					line.replace(at, _dir.size(), "{dir}");
			}
			out.push_back(line);
			start = end + 1;
		}
		return out;
	}

	// Only the lines of the given level ("ERROR", "WARN", ...).
	std::vector<std::string> lines(const std::string &level) const
	{
		std::vector<std::string> out;
		std::string tag = "lumoemu: " + level + ": ";
		for (const std::string &line : lines())
			if (line.compare(0, tag.size(), tag) == 0)
				out.push_back(line);
		return out;
	}
};

// Bytes that end exactly where an inaccessible page begins, so that any read
// past their end faults, with or without a sanitizer.
class GuardedBytes {
	void *_base = MAP_FAILED;
	size_t _length = 0;
	uint8_t *_data = nullptr;

public:
	explicit GuardedBytes(const std::string &bytes)
	{
		size_t page = (size_t) sysconf(_SC_PAGESIZE);
		size_t pages = (bytes.size() + page - 1) / page;
		_length = (pages + 1) * page;
		_base = mmap(nullptr, _length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		if (_base == MAP_FAILED)
			abort();
		uint8_t *guard = static_cast<uint8_t *>(_base) + pages * page;
		if (mprotect(guard, page, PROT_NONE) != 0)
			abort();
		_data = guard - bytes.size();
		memcpy(_data, bytes.data(), bytes.size());
	}

	~GuardedBytes()
	{
		munmap(_base, _length);
	}

	GuardedBytes(const GuardedBytes &) = delete;
	GuardedBytes &operator=(const GuardedBytes &) = delete;

	const uint8_t *data() const
	{
		return _data;
	}
};

// A trace directory written by the test writer, loaded and built.
struct LoadedTrace {
	lumoemu::trace t;
	lumoemu::system sys;
	lumoemu::emu_args args;
	lumoemu::player p;
};

// One event taken from the player, as the tests compare them.
struct Played {
	std::string relpath;
	std::string mcv;
	int64_t clock;

	bool operator==(const Played &other) const
	{
		return relpath == other.relpath && mcv == other.mcv && clock == other.clock;
	}
};

inline std::ostream &operator<<(std::ostream &out, const Played &played)
{
	return out << "{" << played.relpath << " " << played.mcv << " " << played.clock << "}";
}

// Steps the player to the end; an error stops it with a test failure.
inline std::vector<Played> playAll(lumoemu::player &p)
{
	std::vector<Played> played;
	for (;;) {
		int result = lumoemu::player_step(p);
		EXPECT_GE(result, 0);
		if (result != 0)
			break;
		played.push_back({p.previous->relpath, p.ev.mcv, p.ev.sclock});
	}
	return played;
}

#endif // KORDO_TESTS_LUMO_EMU_EMU_TEST_SUPPORT_HPP
