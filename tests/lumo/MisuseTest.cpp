// Bad input and misuse of the C interface: each refusal is one clear report
// line and an abort, never a crash, a hang or a write outside the trace
// directory.

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "lumo/support/LumoTestSupport.hpp"
#include "lumo/support/TempDir.hpp"
#include "lumo/support/TraceReader.hpp"

namespace fs = std::filesystem;

namespace {

void ready()
{
	lumo_proc_init(1, "host", 1);
	lumo_thread_init(3);
}

std::string nested(size_t depth, const std::string &open, const std::string &inner, const std::string &close)
{
	std::string text;
	for (size_t i = 0; i < depth; i++)
		text += open;
	text += inner;
	for (size_t i = 0; i < depth; i++)
		text += close;
	return text;
}

// "k.k. ... .k" of the given number of parts.
std::string dottedKey(size_t parts)
{
	std::string key = "k";
	for (size_t i = 1; i < parts; i++)
		key += ".k";
	return key;
}

// Each scenario runs in a child whose working directory is the test's
// temporary directory, with the trace root "trace" below it.
class LumoMisuse : public ::testing::Test {
protected:
	TempDir _dir;

	ChildResult run(const std::function<void()> &body, const Environment &extra = {})
	{
		Environment environment = {{"LUMO_TRACEDIR", "trace"}};
		environment.insert(environment.end(), extra.begin(), extra.end());
		return runInChild(body, _dir.path(), environment);
	}

	// Every entry below the test's directory, relative to it.
	std::set<std::string> entries()
	{
		std::set<std::string> found;
		for (const auto &entry : fs::recursive_directory_iterator(_dir.path()))
			found.insert(fs::relative(entry.path(), _dir.path()).string());
		return found;
	}
};

struct Refusal {
	const char *name;
	std::function<void()> body;
	std::string err;
};

class LumoNullPointerIsRefused : public LumoMisuse, public ::testing::WithParamInterface<Refusal> {
};

TEST_P(LumoNullPointerIsRefused, AbortsWithItsMessage)
{
	expectAbort(run(GetParam().body), GetParam().err);
}

lumo_ev emptyEvent()
{
	return makeEvent("Tn.", 1);
}

INSTANTIATE_TEST_SUITE_P(Lumo, LumoNullPointerIsRefused, ::testing::Values(
	Refusal{"loom", [] { lumo_proc_init(1, nullptr, 1); },
		"FATAL: lumo_proc_init: loom string is NULL\n"},
	Refusal{"strValue", [] { ready(); lumo_attr_set_str("x", nullptr); },
		"FATAL: lumo_attr_set_str: value string is NULL\n"},
	Refusal{"jumboData", [] { ready(); lumo_ev ev = emptyEvent(); lumo_ev_jumbo_emit(&ev, nullptr, 5); },
		"FATAL: lumo_ev_add_jumbo: data is NULL for 5 bytes\n"},
	Refusal{"jumboEvent", [] { ready(); lumo_ev_jumbo_emit(nullptr, nullptr, 0); },
		"FATAL: lumo_ev_add_jumbo: event is NULL\n"},
	Refusal{"emitEvent", [] { ready(); lumo_ev_emit(nullptr); },
		"FATAL: lumo_ev_add: event is NULL\n"},
	Refusal{"payloadData", [] { lumo_ev ev = emptyEvent(); lumo_payload_add(&ev, nullptr, 4); },
		"FATAL: lumo_payload_add: payload data is NULL\n"},
	Refusal{"payloadEvent", [] { uint32_t value = 1; lumo_payload_add(nullptr, (const uint8_t *) &value, 4); },
		"FATAL: lumo_payload_add: event is NULL\n"},
	Refusal{"mcv", [] { lumo_ev ev = emptyEvent(); lumo_ev_set_mcv(&ev, nullptr); },
		"FATAL: lumo_ev_set_mcv: mcv string is NULL\n"},
	Refusal{"mcvEvent", [] { lumo_ev_set_mcv(nullptr, "Tn."); },
		"FATAL: lumo_ev_set_mcv: event is NULL\n"},
	Refusal{"setClock", [] { lumo_ev_set_clock(nullptr, 1); },
		"FATAL: lumo_ev_set_clock: event is NULL\n"},
	Refusal{"getClock", [] { lumo_ev_get_clock(nullptr); },
		"FATAL: lumo_ev_get_clock: event is NULL\n"},
	Refusal{"payloadSize", [] { lumo_payload_size(nullptr); },
		"FATAL: lumo_payload_size: event is NULL\n"},
	Refusal{"eventSize", [] { lumo_ev_size(nullptr); },
		"FATAL: lumo_ev_size: event is NULL\n"},
	Refusal{"versionOut", [] { const char *commit; lumo_version_get(nullptr, &commit); },
		"FATAL: lumo_version_get: output pointer is NULL\n"},
	Refusal{"hasKey", [] { ready(); lumo_attr_has(nullptr); },
		"FATAL: lumo_attr_has: key string is NULL\n"},
	Refusal{"setDoubleKey", [] { ready(); lumo_attr_set_double(nullptr, 1); },
		"FATAL: lumo_attr_set_double: key string is NULL\n"},
	Refusal{"setBooleanKey", [] { ready(); lumo_attr_set_boolean(nullptr, 1); },
		"FATAL: lumo_attr_set_boolean: key string is NULL\n"},
	Refusal{"setStrKey", [] { ready(); lumo_attr_set_str(nullptr, "v"); },
		"FATAL: lumo_attr_set_str: key string is NULL\n"},
	Refusal{"setJsonKey", [] { ready(); lumo_attr_set_json(nullptr, "1"); },
		"FATAL: lumo_attr_set_json: key string is NULL\n"},
	Refusal{"getDoubleKey", [] { ready(); lumo_attr_get_double(nullptr); },
		"FATAL: lumo_attr_get_double: key string is NULL\n"},
	Refusal{"getBooleanKey", [] { ready(); lumo_attr_get_boolean(nullptr); },
		"FATAL: lumo_attr_get_boolean: key string is NULL\n"},
	Refusal{"getStrKey", [] { ready(); lumo_attr_get_str(nullptr); },
		"FATAL: lumo_attr_get_str: key string is NULL\n"},
	Refusal{"getJsonKey", [] { ready(); lumo_attr_get_json(nullptr); },
		"FATAL: lumo_attr_get_json: key string is NULL\n"},
	// The thread is checked first, as for every attribute operation.
	Refusal{"keyBeforeInit", [] { lumo_attr_has(nullptr); },
		"FATAL: get_thread_metadata: thread not initialized\n"}),
	[](const auto &info) { return std::string(info.param.name); });

// Null is only refused where bytes would be read: a jumbo event without
// data needs no pointer.
TEST_F(LumoMisuse, JumboWithoutDataTakesANullPointer)
{
	expectClean(run([] {
		ready();
		lumo_ev ev = emptyEvent();
		lumo_ev_jumbo_emit(&ev, nullptr, 0);
		lumo_flush();
		lumo_thread_free();
		lumo_proc_fini();
	}));
}

// A JSON text nested 100,000 deep overflowed the stack when the metadata was
// written (serialising recurses), and a dotted key of 100,000 parts made every
// store of the pretty-printed file quadratic in the key's length.
struct DepthCase {
	const char *name;
	std::function<void()> body;
	// The report begins with this; a text too long for one line is cut.
	std::string errStart;
};

class LumoTooDeepAttributeIsRefused : public LumoMisuse, public ::testing::WithParamInterface<DepthCase> {
};

TEST_P(LumoTooDeepAttributeIsRefused, AbortsWithItsMessage)
{
	ChildResult result = run(GetParam().body);
	EXPECT_TRUE(result.aborted) << "exited=" << result.exited << " code=" << result.exitCode;
	EXPECT_EQ(result.err.substr(0, GetParam().errStart.size()), GetParam().errStart) << result.err.substr(0, 400);
	EXPECT_EQ(result.err.back(), '\n');
}

const std::string jsonTooDeep = "ERROR: metadata_parse: json nested deeper than 128 levels\n"
	"FATAL: lumo_attr_set_json: cannot parse json: ";

INSTANTIATE_TEST_SUITE_P(Lumo, LumoTooDeepAttributeIsRefused, ::testing::Values(
	DepthCase{"arrays100000", [] { ready(); lumo_attr_set_json("x", nested(100000, "[", "", "]").c_str()); },
		jsonTooDeep + "[[[["},
	DepthCase{"arrays129", [] { ready(); lumo_attr_set_json("x", nested(129, "[", "", "]").c_str()); },
		jsonTooDeep + "[[[["},
	DepthCase{"objects129", [] { ready(); lumo_attr_set_json("x", nested(128, "{\"k\": ", "[]", "}").c_str()); },
		jsonTooDeep + "{\"k\": {"},
	// Too deep is refused even when the text would not parse further on.
	DepthCase{"unclosed", [] { ready(); lumo_attr_set_json("x", std::string(200, '[').c_str()); },
		jsonTooDeep + "[[[["},
	DepthCase{"key100000", [] { ready(); lumo_attr_set_str(dottedKey(100000).c_str(), "v"); },
		"ERROR: metadata_dotset: key of 100000 parts, more than 128\n"
		"FATAL: lumo_attr_set_str: json_object_dotset_string() failed\n"},
	DepthCase{"key129Double", [] { ready(); lumo_attr_set_double(dottedKey(129).c_str(), 1); },
		"ERROR: metadata_dotset: key of 129 parts, more than 128\n"
		"FATAL: lumo_attr_set_double: json_object_dotset_number() failed\n"},
	DepthCase{"key129Boolean", [] { ready(); lumo_attr_set_boolean(dottedKey(129).c_str(), 1); },
		"ERROR: metadata_dotset: key of 129 parts, more than 128\n"
		"FATAL: lumo_attr_set_boolean: json_object_dotset_boolean() failed\n"},
	DepthCase{"key129Json", [] { ready(); lumo_attr_set_json(dottedKey(129).c_str(), "1"); },
		"ERROR: metadata_dotset: key of 129 parts, more than 128\n"
		"FATAL: lumo_attr_set_json: json_object_dotset_value() failed\n"},
	// Empty parts count: "a..b" has three.
	DepthCase{"key129Dots", [] { ready(); lumo_attr_set_str(std::string(128, '.').c_str(), "v"); },
		"ERROR: metadata_dotset: key of 129 parts, more than 128\n"
		"FATAL: lumo_attr_set_str: json_object_dotset_string() failed\n"}),
	[](const auto &info) { return std::string(info.param.name); });

// The deepest key with the deepest value: set, read back and written.
TEST_F(LumoMisuse, DeepestAttributeIsKeptAndWritten)
{
	const std::string key = dottedKey(128);
	const std::string value = nested(128, "[", "7", "]");
	expectClean(run([&] {
		ready();
		lumo_attr_set_json(key.c_str(), value.c_str());
		char *json = lumo_attr_get_json(key.c_str());
		EXPECT_EQ(std::string(json), value);
		free(json);
		lumo_attr_set_str((dottedKey(127) + ".s").c_str(), "deep");
		EXPECT_STREQ(lumo_attr_get_str((dottedKey(127) + ".s").c_str()), "deep");
		// Getters take any key: one deeper than a setter takes cannot exist.
		EXPECT_FALSE(lumo_attr_has(dottedKey(100000).c_str()));
		lumo_flush();
		lumo_thread_free();
		lumo_proc_fini();
	}));
	auto metadata = trace::readMetadata(_dir / threadPath("trace", "host", 1, 3) + "/stream.json");
	const nlohmann::ordered_json *at = &metadata;
	for (size_t i = 0; i < 127; i++)
		at = &(*at)["k"];
	EXPECT_EQ((*at)["k"].dump(), value);
	EXPECT_EQ((*at)["s"], "deep");
}

// The ordered object searched its members one by one for every new member,
// so an object of 100,000 members (1 MB of text) took 23 s to parse.  The
// members keep their order; a repeated member keeps its first place and its
// last value, as before.
TEST_F(LumoMisuse, WideObjectKeepsMemberOrderAndLastDuplicate)
{
	constexpr int members = 100000;
	std::string text = "{";
	for (int i = 0; i < members; i++)
		text += "\"m" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
	text += "\"m7\": \"again\", \"nested\": {\"a\": 1, \"b\": 2, \"a\": [3]}}";
	std::string expected = "{";
	for (int i = 0; i < members; i++)
		expected += "\"m" + std::to_string(i) + "\":" + (i == 7 ? std::string("\"again\"") : std::to_string(i)) + ",";
	expected += "\"nested\":{\"a\":[3],\"b\":2}}";
	expectClean(run([&] {
		ready();
		lumo_attr_set_json("wide", text.c_str());
		char *json = lumo_attr_get_json("wide");
		EXPECT_TRUE(std::string(json) == expected) << std::string(json).substr(0, 200);
		free(json);
		EXPECT_EQ(lumo_attr_get_double("wide.m99999"), 99999.0);
	}));
}

// The loom name is one component of the trace's paths: "a/../../outside"
// created "outside" beside the trace directory.
struct LoomCase {
	const char *name;
	std::string loom;
	std::string err;
};

class LumoLoomNameIsOneComponent : public LumoMisuse, public ::testing::WithParamInterface<LoomCase> {
};

TEST_P(LumoLoomNameIsOneComponent, OthersAreRefused)
{
	const LoomCase &c = GetParam();
	for (const char *tmp : {"", "tmp"}) {
		ChildResult result = run([&] { lumo_proc_init(1, c.loom.c_str(), 1); }, {{"LUMO_TMPDIR", tmp}});
		expectAbort(result, c.err);
		// Refused before anything is made.
		EXPECT_TRUE(entries().empty()) << *entries().begin();
	}
}

INSTANTIATE_TEST_SUITE_P(Lumo, LumoLoomNameIsOneComponent, ::testing::Values(
	LoomCase{"parentEscape", "a/../../outside",
		"FATAL: lumo_proc_init: loom name cannot contain '/': a/../../outside\n"},
	LoomCase{"absolute", "/etc", "FATAL: lumo_proc_init: loom name cannot contain '/': /etc\n"},
	LoomCase{"trailingSlash", "host/", "FATAL: lumo_proc_init: loom name cannot contain '/': host/\n"},
	LoomCase{"dot", ".", "FATAL: lumo_proc_init: loom name cannot be \".\"\n"},
	LoomCase{"dotDot", "..", "FATAL: lumo_proc_init: loom name cannot be \"..\"\n"},
	LoomCase{"empty", "", "FATAL: lumo_proc_init: loom name cannot be empty\n"}),
	[](const auto &info) { return std::string(info.param.name); });

TEST_F(LumoMisuse, LoomNamesOfOneComponentAreAccepted)
{
	for (const std::string loom : {"...", ".hidden", "a..b", "node-1.4242", "with space", "\\back"}) {
		std::error_code ignored;
		fs::remove_all(_dir / "trace", ignored);
		expectClean(run([&] {
			lumo_proc_init(1, loom.c_str(), 1);
			lumo_thread_init(3);
			lumo_thread_free();
			lumo_proc_fini();
		}));
		EXPECT_TRUE(fs::is_regular_file(_dir / threadPath("trace", loom, 1, 3) + "/stream.obs")) << loom;
		EXPECT_EQ(entries().size(), 6u) << loom;
	}
}

// Directories that the library creates under a trace root are never reached
// through a symbolic link: a link planted where one of them goes (by another
// user of a shared trace directory, say) made the library write wherever it
// pointed.
struct LinkCase {
	const char *name;
	// Tmp mode when not empty.
	const char *tmp;
	// Where the link goes, relative to the test directory, and whether it is
	// planted after the process is initialised.
	std::string link;
	bool afterProcInit;
	std::string err;
};

class LumoPlantedLinkIsNotFollowed : public LumoMisuse, public ::testing::WithParamInterface<LinkCase> {
};

TEST_P(LumoPlantedLinkIsNotFollowed, CreationIsRefused)
{
	const LinkCase &c = GetParam();
	for (bool dangling : {false, true}) {
		std::error_code ignored;
		for (const char *dir : {"trace", "tmp", "target"})
			fs::remove_all(_dir / dir, ignored);
		if (!dangling) {
			ASSERT_TRUE(fs::create_directory(_dir / "target"));
		}
		auto plant = [&] {
			fs::create_directories(fs::path(c.link).parent_path());
			fs::create_directory_symlink(_dir / "target", c.link);
		};
		ChildResult result = run([&] {
			if (!c.afterProcInit)
				plant();
			lumo_proc_init(1, "host", 1);
			if (c.afterProcInit)
				plant();
			lumo_thread_init(3);
		}, {{"LUMO_TMPDIR", c.tmp}});
		expectAbort(result, c.err);
		if (dangling) {
			EXPECT_FALSE(fs::exists(_dir / "target"));
		} else {
			EXPECT_TRUE(fs::is_empty(_dir / "target"));
		}
	}
}

const std::string procDir = procPath("trace", "host", 1);
const std::string tmpProcDir = procPath("tmp", "host", 1);

INSTANTIATE_TEST_SUITE_P(Lumo, LumoPlantedLinkIsNotFollowed, ::testing::Values(
	LinkCase{"loomDirectory", "", "trace/loom.host", false,
		"FATAL: mkdir_proc: mkdir " + procDir + " failed: trace/loom.host is a symbolic link, not followed\n"},
	LinkCase{"processDirectory", "", "trace/loom.host/proc.1", false,
		"FATAL: mkdir_proc: process directory " + procDir + " already exists\n"},
	LinkCase{"threadDirectory", "", "trace/loom.host/proc.1/thread.3", true,
		"FATAL: mkdir_thread: mkpath " + procDir + "/thread.3 failed: it is a symbolic link, not followed\n"},
	LinkCase{"tmpLoomDirectory", "tmp", "tmp/loom.host", false,
		"FATAL: mkdir_proc: mkdir " + tmpProcDir + " failed: tmp/loom.host is a symbolic link, not followed\n"},
	LinkCase{"finalLoomDirectory", "tmp", "trace/loom.host", false,
		"FATAL: mkdir_proc: mkdir " + procDir + " failed: trace/loom.host is a symbolic link, not followed\n"},
	LinkCase{"tmpThreadDirectory", "tmp", "tmp/loom.host/proc.1/thread.3", true,
		"FATAL: mkdir_thread: mkpath " + tmpProcDir + "/thread.3 failed: it is a symbolic link, not followed\n"},
	LinkCase{"finalThreadDirectory", "tmp", "trace/loom.host/proc.1/thread.3", true,
		"FATAL: mkdir_thread: mkpath " + procDir + "/thread.3 failed: it is a symbolic link, not followed\n"}),
	[](const auto &info) { return std::string(info.param.name); });

// A thread reaches its files through the descriptor of its directory: a link
// swapped in for that directory after it was made is not followed either, and
// the files go on in the directory that was made.
TEST_F(LumoMisuse, LinkSwappedInForAThreadDirectoryIsNotFollowed)
{
	for (const char *tmp : {"", "tmp"}) {
		std::error_code ignored;
		for (const char *dir : {"trace", "tmp", "target", "moved", "movedTmp"})
			fs::remove_all(_dir / dir, ignored);
		ASSERT_TRUE(fs::create_directory(_dir / "target"));
		expectClean(run([&] {
			ready();
			std::string thread = threadPath("trace", "host", 1, 3);
			fs::rename(thread, "moved");
			fs::create_directory_symlink(_dir / "target", thread);
			if (tmp[0] != '\0') {
				std::string tmpThread = threadPath(tmp, "host", 1, 3);
				fs::rename(tmpThread, "movedTmp");
				fs::create_directory_symlink(_dir / "target", tmpThread);
			}
			lumo_ev ev = makeEvent("Ta.", 5);
			lumo_ev_emit(&ev);
			lumo_flush();
			lumo_attr_set_str("user.note", "kept");
			lumo_attr_flush();
			lumo_thread_free();
			lumo_proc_fini();
		}, {{"LUMO_TMPDIR", tmp}}));
		EXPECT_TRUE(fs::is_empty(_dir / "target")) << tmp;
		std::vector<trace::Event> events = trace::readStream(_dir / "moved/stream.obs");
		ASSERT_EQ(events.size(), 1u) << tmp;
		EXPECT_EQ(events[0].mcv, "Ta.");
		auto metadata = trace::readMetadata(_dir / "moved/stream.json");
		EXPECT_EQ(metadata["user"]["note"], "kept");
		EXPECT_EQ(metadata["lumo"]["finished"], 1);
	}
}

// The trace root is the user's choice of place, and may be a link.
TEST_F(LumoMisuse, TraceRootThatIsALinkIsFollowed)
{
	ASSERT_TRUE(fs::create_directory(_dir / "real"));
	fs::create_directory_symlink("real", _dir / "trace");
	fs::create_directory(_dir / "realTmp");
	fs::create_directory_symlink("realTmp", _dir / "tmp");
	for (const char *tmp : {"", "tmp"}) {
		std::error_code ignored;
		fs::remove_all(_dir / "real/loom.host", ignored);
		expectClean(run([] {
			ready();
			lumo_thread_free();
			lumo_proc_fini();
		}, {{"LUMO_TMPDIR", tmp}}));
		EXPECT_TRUE(fs::is_regular_file(_dir / "real/loom.host/proc.1/thread.3/stream.json")) << tmp;
		EXPECT_TRUE(fs::is_empty(_dir / "realTmp")) << tmp;
	}
}

} // namespace
