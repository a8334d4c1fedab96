// liblumo.so.1 exports its C interface and nothing else.

#include <cstdio>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

// Inspects the built library from outside, through the text that nm and readelf print about it.
// The helper below returns a command's whole standard output, or an empty string when it cannot
// start or ends with a failure status; both tests take an empty result as a reason to skip, not to
// fail.
std::string command(const std::string &line)
{
	std::string output;
	FILE *pipe = popen(line.c_str(), "r");
	if (pipe == nullptr)
		return output;
	char chunk[4096];
	size_t n;
	while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
		output.append(chunk, n);
	// The exit status is known only here, so a partial listing from a failed tool is dropped.
	if (pclose(pipe) != 0)
		output.clear();
	return output;
}

TEST(LumoExports, OnlyTheCInterfaceIsExported)
{
	std::string symbols = command("nm -D --defined-only '" LUMO_LIBRARY_PATH "' 2>/dev/null");
	if (symbols.empty())
		GTEST_SKIP() << "nm cannot read the library";

	const std::set<std::string> expected = {
		"lumo_add_cpu", "lumo_attr_flush", "lumo_attr_get_boolean", "lumo_attr_get_double",
		"lumo_attr_get_json", "lumo_attr_get_str", "lumo_attr_has", "lumo_attr_set_boolean",
		"lumo_attr_set_double", "lumo_attr_set_json", "lumo_attr_set_str", "lumo_clock_now",
		"lumo_ev_emit", "lumo_ev_get_clock", "lumo_ev_jumbo_emit", "lumo_ev_set_clock",
		"lumo_ev_set_mcv", "lumo_ev_size", "lumo_flush", "lumo_mark_label", "lumo_mark_pop",
		"lumo_mark_push", "lumo_mark_set", "lumo_mark_type", "lumo_payload_add",
		"lumo_payload_size", "lumo_proc_fini", "lumo_proc_init", "lumo_proc_set_rank",
		"lumo_thread_free", "lumo_thread_init", "lumo_thread_isready", "lumo_thread_require",
		"lumo_version_check_str", "lumo_version_get",
	};
	std::set<std::string> exported;
	size_t start = 0;
	while (start < symbols.size()) {
		size_t end = symbols.find('\n', start);
		std::string line = symbols.substr(start, end - start);
		// For a last line without a newline, find gives npos: substr takes the rest and this ends
		// the loop.
		start = (end == std::string::npos) ? symbols.size() : end + 1;
		std::string name = line.substr(line.rfind(' ') + 1);
		// The version node itself is an absolute symbol.
		if (name.empty() || name == "LUMO_1")
			continue;
		// Cuts a version suffix: "lumo_flush@@LUMO_1" becomes "lumo_flush". Without '@' the whole
		// name stays.
		exported.insert(name.substr(0, name.find('@')));
	}
	EXPECT_EQ(exported, expected);
}

TEST(LumoExports, SonameIsLiblumoSo1)
{
	std::string dynamic = command("readelf -d '" LUMO_LIBRARY_PATH "' 2>/dev/null");
	if (dynamic.empty())
		GTEST_SKIP() << "readelf cannot read the library";
	EXPECT_NE(dynamic.find("Library soname: [liblumo.so.1]"), std::string::npos) << dynamic;
}

} // namespace
