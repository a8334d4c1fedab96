#ifndef KORDO_TESTS_LUMO_EMU_OUTPUT_TEST_SUPPORT_HPP
#define KORDO_TESTS_LUMO_EMU_OUTPUT_TEST_SUPPORT_HPP

// Helpers of the tests of the emulator's output side: channels, the bay,
// muxes, tracks and the visualiser writers.

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "EmuTestSupport.hpp"
#include "emu/Bay.hpp"
#include "emu/Chan.hpp"
#include "emu/Value.hpp"

// The lines of one level without "lumoemu: LEVEL: ", so a chain reads as
// "function: text".
inline std::vector<std::string> linesOf(const MessageCapture &capture, const std::string &level = "ERROR")
{
	std::vector<std::string> out;
	const std::string tag = "lumoemu: " + level + ": ";
	for (const std::string &line : capture.lines(level))
		out.push_back(line.substr(tag.size()));
	return out;
}

inline std::string readFile(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

inline void writeFile(const std::string &path, const std::string &text)
{
	std::ofstream out(path, std::ios::binary);
	out << text;
}

// Sets (or with no value unsets) an environment variable for the scope.
class ScopedEnv {
	std::string _name;
	std::optional<std::string> _saved;

public:
	ScopedEnv(const char *name, std::optional<std::string> value) : _name(name)
	{
		if (const char *old = getenv(name))
			_saved = old;
		if (value)
			setenv(name, value->c_str(), 1);
		else
			unsetenv(name);
	}

	~ScopedEnv()
	{
		if (_saved)
			setenv(_name.c_str(), _saved->c_str(), 1);
		else
			unsetenv(_name.c_str());
	}

	ScopedEnv(const ScopedEnv &) = delete;
	ScopedEnv &operator=(const ScopedEnv &) = delete;
};

// A single or stack channel registered in a ready bay.
inline void makeChan(lumoemu::bay &b, lumoemu::chan &ch, const char *name, int type = lumoemu::CHAN_SINGLE)
{
	lumoemu::chan_init(&ch, type, "%s", name);
	ASSERT_EQ(lumoemu::bay_register(&b, &ch), 0);
}

inline lumoemu::value i64(int64_t v)
{
	return lumoemu::value_int64(v);
}

inline lumoemu::value null()
{
	return lumoemu::value_null();
}

#endif // KORDO_TESTS_LUMO_EMU_OUTPUT_TEST_SUPPORT_HPP
