// Thread metadata: the "stream.json" file, attributes, the version check,
// model requirements and marks.

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>

#include "lumo/support/LumoTestSupport.hpp"
#include "lumo/support/TempDir.hpp"
#include "lumo/support/TraceReader.hpp"

namespace {

// Checks what a thread records about itself in "stream.json", both in memory through the attribute
// calls and in the file that is read back. The fixture runs a body in a child process with a fresh
// trace directory and knows where that child's metadata file lies. Successful runs compare the
// text or the values, and the refusal tables compare the report of a child that aborts. The
// version check runs without any process or thread set up, and the marks are checked in the event
// stream rather than in the metadata.
void ready()
{
	lumo_proc_init(1, "host.77", 77);
	lumo_thread_init(5);
}

class LumoMetadata : public ::testing::Test {
protected:
	TempDir _dir;

	// The body runs with the temporary directory as its place of work, so the relative root
	// "trace" ends up inside it and disappears with the fixture.
	ChildResult run(const std::function<void()> &body)
	{
		return runInChild(body, _dir.path(), {{"LUMO_TRACEDIR", "trace"}});
	}

	// The ids must match those in ready(): loom "host.77", process 77, thread 5.
	std::string metadataPath()
	{
		return _dir / threadPath("trace", "host.77", 77, 5) + "/stream.json";
	}
};

// The file is pretty-printed with four spaces, members in the order they were
// first set, whole numbers without a fraction.
TEST_F(LumoMetadata, FileAtThreadInitAndAtThreadEnd)
{
	// Filled and checked inside the child; the assignment does not reach this process, which is
	// why the comparison is made there.
	std::string atInit;
	expectClean(run([&] {
		ready();
		// Read straight after thread initialisation, with no flush: the file must exist from then
		// on, so that a run that stops early still has its identity on disk.
		atInit = trace::readFile(metadataPath());
		EXPECT_EQ(atInit,
			"{\n"
			"    \"version\": 3,\n"
			"    \"lumo\": {\n"
			"        \"lib\": {\n"
			"            \"version\": \"1.13.0\",\n"
			"            \"commit\": \"unknown\"\n"
			"        },\n"
			"        \"part\": \"thread\",\n"
			"        \"tid\": 5,\n"
			"        \"pid\": 77,\n"
			"        \"loom\": \"host.77\",\n"
			"        \"app_id\": 1\n"
			"    }\n"
			"}");
		// CPUs and rank are given before the requirement and the marks, yet stand after them in
		// the final file: they enter the metadata later than these calls. Their place in the
		// expected text is therefore not the order of the calls.
		lumo_add_cpu(0, 3);
		lumo_add_cpu(1, 7);
		// Given twice on purpose: repeated CPUs are not merged, so "loom_cpus" holds three
		// entries.
		lumo_add_cpu(1, 7);
		lumo_proc_set_rank(2, 4);
		lumo_thread_require("kordo", "1.1.0");
		lumo_mark_type(7, LUMO_MARK_STACK, "Phase");
		// Without the stack flag the channel type is written as "single". This type gets no label,
		// so its entry has no "labels" member at all.
		lumo_mark_type(8, 0, "Level");
		lumo_mark_label(7, 1, "init");
		// Larger than 32 bits can hold, so a label value that was narrowed on the way would show
		// up as a different key.
		lumo_mark_label(7, 1000000000000ll, "big");
		lumo_attr_set_double("user.whole", 3);
		lumo_attr_set_double("user.half", 0.5);
		lumo_attr_set_double("user.negative", -12);
		// Any non-zero number counts as true; the file shows true, not 7.
		lumo_attr_set_boolean("user.on", 7);
		// Quotes and the tab must be escaped in the file, while the slash must stay as it is.
		lumo_attr_set_str("user.text", "a \"quoted\"\ttab/slash");
		lumo_attr_set_json("user.list", "[1, \"two\", {\"x\": null}]");
		// Setting a key again changes its value but not its place: "whole" becomes 4 and remains
		// the first member of "user".
		lumo_attr_set_double("user.whole", 4);
		lumo_flush();
		lumo_thread_free();
		lumo_proc_fini();
	}));
	// Read after the child has ended, so this is the final state, with "finished" added by the end
	// of the thread.
	EXPECT_EQ(trace::readFile(metadataPath()),
		"{\n"
		"    \"version\": 3,\n"
		"    \"lumo\": {\n"
		"        \"lib\": {\n"
		"            \"version\": \"1.13.0\",\n"
		"            \"commit\": \"unknown\"\n"
		"        },\n"
		"        \"part\": \"thread\",\n"
		"        \"tid\": 5,\n"
		"        \"pid\": 77,\n"
		"        \"loom\": \"host.77\",\n"
		"        \"app_id\": 1,\n"
		"        \"require\": {\n"
		"            \"lumo\": \"1.1.0\",\n"
		"            \"kordo\": \"1.1.0\"\n"
		"        },\n"
		"        \"mark\": {\n"
		"            \"7\": {\n"
		"                \"title\": \"Phase\",\n"
		"                \"chan_type\": \"stack\",\n"
		"                \"labels\": {\n"
		"                    \"1\": \"init\",\n"
		"                    \"1000000000000\": \"big\"\n"
		"                }\n"
		"            },\n"
		"            \"8\": {\n"
		"                \"title\": \"Level\",\n"
		"                \"chan_type\": \"single\"\n"
		"            }\n"
		"        },\n"
		"        \"rank\": 2,\n"
		"        \"nranks\": 4,\n"
		"        \"loom_cpus\": [\n"
		"            {\n"
		"                \"index\": 0,\n"
		"                \"phyid\": 3\n"
		"            },\n"
		"            {\n"
		"                \"index\": 1,\n"
		"                \"phyid\": 7\n"
		"            },\n"
		"            {\n"
		"                \"index\": 1,\n"
		"                \"phyid\": 7\n"
		"            }\n"
		"        ],\n"
		"        \"finished\": 1\n"
		"    },\n"
		"    \"user\": {\n"
		"        \"whole\": 4,\n"
		"        \"half\": 0.5,\n"
		"        \"negative\": -12,\n"
		"        \"on\": true,\n"
		"        \"text\": \"a \\\"quoted\\\"\\ttab/slash\",\n"
		"        \"list\": [\n"
		"            1,\n"
		"            \"two\",\n"
		"            {\n"
		"                \"x\": null\n"
		"            }\n"
		"        ]\n"
		"    }\n"
		"}");
}

TEST_F(LumoMetadata, AttributesReadBackWhatWasSet)
{
	expectClean(run([&] {
		ready();
		lumo_attr_set_double("a.b", 3);
		EXPECT_EQ(lumo_attr_get_double("a.b"), 3.0);
		lumo_attr_set_double("a.c", -0.25);
		EXPECT_EQ(lumo_attr_get_double("a.c"), -0.25);
		lumo_attr_set_double("a.huge", 1e300);
		EXPECT_EQ(lumo_attr_get_double("a.huge"), 1e300);
		lumo_attr_set_boolean("flag", 0);
		EXPECT_EQ(lumo_attr_get_boolean("flag"), 0);
		// The value is reduced to true or false when stored, so -1 comes back as 1.
		lumo_attr_set_boolean("flag", -1);
		EXPECT_EQ(lumo_attr_get_boolean("flag"), 1);
		std::string text = "copied";
		lumo_attr_set_str("s", text.c_str());
		// Changing the caller's buffer after the call shows that the library keeps its own copy.
		text[0] = 'X';
		EXPECT_STREQ(lumo_attr_get_str("s"), "copied");
		EXPECT_EQ(lumo_attr_get_double("lumo.tid"), 5.0);
		// Readable although no requirement was made here: the library requires its own model
		// itself. The file written at thread initialisation does not show this entry yet.
		EXPECT_STREQ(lumo_attr_get_str("lumo.require.lumo"), "1.1.0");

		lumo_attr_set_json("j", "[ 1 ,\n 2 ]");
		// The text is produced anew from the stored value, without the blanks and line break of
		// the input. The caller owns it and must release it with free().
		char *json = lumo_attr_get_json("j");
		EXPECT_STREQ(json, "[1,2]");
		free(json);
		// A leading byte-order mark is skipped.
		lumo_attr_set_json("bom", "\xef\xbb\xbf{\"k\": \"v\"}");
		EXPECT_STREQ(lumo_attr_get_str("bom.k"), "v");
		// A key that names an object returns the whole object, with whole numbers printed without
		// a fraction and very large ones with an exponent.
		json = lumo_attr_get_json("a");
		EXPECT_STREQ(json, "{\"b\":3,\"c\":-0.25,\"huge\":1e+300}");
		free(json);

		// The JSON value replaces whatever the key held.
		lumo_attr_set_json("a", "\"now a string\"");
		EXPECT_FALSE(lumo_attr_has("a.b"));
		EXPECT_STREQ(lumo_attr_get_str("a"), "now a string");

		EXPECT_TRUE(lumo_attr_has("lumo"));
		EXPECT_TRUE(lumo_attr_has("lumo.lib.version"));
		// A path that leads through a string is simply absent for a query. A setter given such a
		// path aborts instead, as the throughAString cases below show.
		EXPECT_FALSE(lumo_attr_has("lumo.lib.version.x"));
		EXPECT_FALSE(lumo_attr_has("missing"));

		// Flushed attributes reach the file before the thread ends.
		lumo_attr_flush();
		auto metadata = trace::readMetadata(metadataPath());
		EXPECT_EQ(metadata["flag"], true);
		EXPECT_EQ(metadata["j"], nlohmann::ordered_json::parse("[1,2]"));
		// The thread is still running, so the mark of its end must not be in a file written by a
		// mere flush.
		EXPECT_FALSE(metadata["lumo"].contains("finished"));
		lumo_thread_free();
		lumo_proc_fini();
	}));
}

struct Refusal {
	const char *name;
	std::function<void()> body;
	// The complete report, which is two lines where the version parser complains before the final
	// refusal.
	std::string err;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second Test base
// beside the one from LumoMetadata, whose run() is needed here.
class LumoMetadataRefusal : public LumoMetadata, public ::testing::WithParamInterface<Refusal> {
};

TEST_P(LumoMetadataRefusal, AbortsWithItsMessage)
{
	expectAbort(run(GetParam().body), GetParam().err);
}

// Leaves a finished thread in a live process, to tell "already finished" apart from "not
// initialized".
void ended()
{
	ready();
	lumo_thread_free();
}

// The name in a report is that of the function that noticed the problem: attribute and mark calls
// share a lookup and report as get_thread_metadata, while lumo_attr_flush and lumo_thread_require
// check the thread themselves. Some cases also fix the order of checks: labelTypeRange declares no
// type, so the range must be tested before the declaration, and setZero uses type -3, so only the
// value is complained about.
INSTANTIATE_TEST_SUITE_P(Lumo, LumoMetadataRefusal, ::testing::Values(
	Refusal{"attrBeforeInit", [] { lumo_attr_has("x"); },
		"FATAL: get_thread_metadata: thread not initialized\n"},
	Refusal{"attrAfterFree", [] { ended(); lumo_attr_set_str("x", "y"); },
		"FATAL: get_thread_metadata: thread already finished\n"},
	Refusal{"flushBeforeInit", [] { lumo_attr_flush(); },
		"FATAL: lumo_attr_flush: thread not initialized\n"},
	Refusal{"flushAfterFree", [] { ended(); lumo_attr_flush(); },
		"FATAL: lumo_attr_flush: thread already finished\n"},
	Refusal{"infinity", [] { ready(); lumo_attr_set_double("x", std::numeric_limits<double>::infinity()); },
		"FATAL: lumo_attr_set_double: json_object_dotset_number() failed\n"},
	Refusal{"nan", [] { ready(); lumo_attr_set_double("x", std::nan("")); },
		"FATAL: lumo_attr_set_double: json_object_dotset_number() failed\n"},
	Refusal{"throughAString", [] { ready(); lumo_attr_set_double("lumo.part.x", 1); },
		"FATAL: lumo_attr_set_double: json_object_dotset_number() failed\n"},
	Refusal{"boolThroughAString", [] { ready(); lumo_attr_set_boolean("lumo.part.x", 1); },
		"FATAL: lumo_attr_set_boolean: json_object_dotset_boolean() failed\n"},
	Refusal{"badUtf8", [] { ready(); lumo_attr_set_str("x", "\xc3"); },
		"FATAL: lumo_attr_set_str: json_object_dotset_string() failed\n"},
	Refusal{"jsonThroughAString", [] { ready(); lumo_attr_set_json("lumo.part.x", "1"); },
		"FATAL: lumo_attr_set_json: json_object_dotset_value() failed\n"},
	Refusal{"badJson", [] { ready(); lumo_attr_set_json("x", "{\"a\": "); },
		"FATAL: lumo_attr_set_json: cannot parse json: {\"a\": \n"},
	Refusal{"twoJsonValues", [] { ready(); lumo_attr_set_json("x", "1 2"); },
		"FATAL: lumo_attr_set_json: cannot parse json: 1 2\n"},
	Refusal{"nullJson", [] { ready(); lumo_attr_set_json("x", nullptr); },
		"FATAL: lumo_attr_set_json: cannot parse json: (null)\n"},
	Refusal{"missingDouble", [] { ready(); lumo_attr_get_double("a.b"); },
		"FATAL: lumo_attr_get_double: key not found: a.b\n"},
	Refusal{"missingJson", [] { ready(); lumo_attr_get_json("nope"); },
		"FATAL: lumo_attr_get_json: key not found: nope\n"},
	Refusal{"numberAsString", [] { ready(); lumo_attr_set_double("a.b", 3); lumo_attr_get_str("a.b"); },
		"FATAL: lumo_attr_get_str: value with key 'a.b' is not a string\n"},
	Refusal{"stringAsNumber", [] { ready(); lumo_attr_get_double("lumo.part"); },
		"FATAL: lumo_attr_get_double: value with key 'lumo.part' is not a number\n"},
	Refusal{"numberAsBoolean", [] { ready(); lumo_attr_get_boolean("lumo.tid"); },
		"FATAL: lumo_attr_get_boolean: value with key 'lumo.tid' is not a boolean\n"},
	Refusal{"markTypeTwice", [] { ready(); lumo_mark_type(7, 0, "a"); lumo_mark_type(7, 0, "b"); },
		"FATAL: lumo_mark_type: type 7 already defined\n"},
	Refusal{"markTypeTooLarge", [] { ready(); lumo_mark_type(100, 0, "a"); },
		"FATAL: lumo_mark_type: type must be in [0,100) range\n"},
	Refusal{"markTypeNegative", [] { ready(); lumo_mark_type(-1, 0, "a"); },
		"FATAL: lumo_mark_type: type must be in [0,100) range\n"},
	Refusal{"markEmptyTitle", [] { ready(); lumo_mark_type(1, 0, ""); },
		"FATAL: lumo_mark_type: bad title\n"},
	Refusal{"markNullTitle", [] { ready(); lumo_mark_type(1, 0, nullptr); },
		"FATAL: lumo_mark_type: bad title\n"},
	Refusal{"markTypeBeforeInit", [] { lumo_mark_type(1, 0, "a"); },
		"FATAL: get_thread_metadata: thread not initialized\n"},
	Refusal{"labelValueZero", [] { ready(); lumo_mark_type(7, 0, "a"); lumo_mark_label(7, 0, "x"); },
		"FATAL: lumo_mark_label: value must be >0\n"},
	Refusal{"labelTypeRange", [] { ready(); lumo_mark_label(100, 1, "x"); },
		"FATAL: lumo_mark_label: type must be in [0,100) range\n"},
	Refusal{"labelEmpty", [] { ready(); lumo_mark_type(7, 0, "a"); lumo_mark_label(7, 1, ""); },
		"FATAL: lumo_mark_label: bad label\n"},
	Refusal{"labelUndeclaredType", [] { ready(); lumo_mark_label(3, 1, "x"); },
		"FATAL: lumo_mark_label: type 3 not defined\n"},
	Refusal{"labelTwice", [] { ready(); lumo_mark_type(7, 0, "a"); lumo_mark_label(7, 2, "x"); lumo_mark_label(7, 2, "y"); },
		"FATAL: lumo_mark_label: label 'y' already defined\n"},
	Refusal{"pushZero", [] { ready(); lumo_mark_push(7, 0); },
		"FATAL: lumo_mark_push: value cannot be 0, type 7\n"},
	Refusal{"popZero", [] { ready(); lumo_mark_pop(7, 0); },
		"FATAL: lumo_mark_pop: value cannot be 0, type 7\n"},
	Refusal{"setZero", [] { ready(); lumo_mark_set(-3, 0); },
		"FATAL: lumo_mark_set: value cannot be 0, type -3\n"},
	Refusal{"pushBeforeInit", [] { lumo_mark_push(7, 1); },
		"FATAL: get_thread_metadata: thread not initialized\n"},
	Refusal{"requireBeforeInit", [] { lumo_thread_require("kordo", "1.0.0"); },
		"FATAL: lumo_thread_require: thread not initialized\n"},
	Refusal{"requireOneCharacter", [] { ready(); lumo_thread_require("k", "1.0.0"); },
		"FATAL: lumo_thread_require: model name must have more than 1 character\n"},
	Refusal{"requireDot", [] { ready(); lumo_thread_require("ko.rdo", "1.0.0"); },
		"FATAL: lumo_thread_require: malformed model name\n"},
	Refusal{"requireBlank", [] { ready(); lumo_thread_require("ko rdo", "1.0.0"); },
		"FATAL: lumo_thread_require: malformed model name\n"},
	Refusal{"requireNullModel", [] { ready(); lumo_thread_require(nullptr, "1.0.0"); },
		"FATAL: lumo_thread_require: model string is NULL\n"},
	Refusal{"requireNullVersion", [] { ready(); lumo_thread_require("kordo", nullptr); },
		"FATAL: lumo_thread_require: version string is NULL\n"},
	Refusal{"requireBadVersion", [] { ready(); lumo_thread_require("kordo", "1.x.0"); },
		"ERROR: version_parse: failed to parse minor number: 1.x.0\n"
		"FATAL: lumo_thread_require: failed to parse provided version \"1.x.0\"\n"},
	// "lumo.require." and 115 characters make 128, one more than a key holds.
	Refusal{"requireLongModel", [] { ready(); lumo_thread_require(std::string(115, 'm').c_str(), "1.0.0"); },
		"FATAL: lumo_thread_require: model name too long\n"}),
	[](const auto &info) { return std::string(info.param.name); });

TEST_F(LumoMetadata, RequirementOfTheSameModelReplacesTheFirst)
{
	expectClean(run([&] {
		ready();
		lumo_thread_require("kordo", "1.1.0");
		// The longest name accepted: the 13 characters of "lumo.require." and these 114 make 127.
		// The requireLongModel case above has one more and is refused.
		lumo_thread_require(std::string(114, 'm').c_str(), "0.0.1");
		// Replaces the value but keeps the first position, ahead of the long name, and the suffix
		// "-beta" is stored as given.
		lumo_thread_require("kordo", "1.2.3-beta");
		EXPECT_STREQ(lumo_attr_get_str("lumo.require.kordo"), "1.2.3-beta");
		// Reads the requirements from memory, so no flush is needed; the text belongs to the
		// caller.
		char *require = lumo_attr_get_json("lumo.require");
		EXPECT_EQ(std::string(require),
			"{\"lumo\":\"1.1.0\",\"kordo\":\"1.2.3-beta\",\"" + std::string(114, 'm') + "\":\"0.0.1\"}");
		free(require);
	}));
}

struct VersionCase {
	const char *name;
	// Only the pointer is kept, so the text must outlive the test. It may be null, which is a case
	// of its own.
	const char *wanted;
	// Empty when the version is acceptable; otherwise the full report.
	std::string err;
};

class LumoVersionCheck : public ::testing::TestWithParam<VersionCase> {
};

TEST_P(LumoVersionCheck, PassesOrStops)
{
	const VersionCase &c = GetParam();
	// The check needs neither a process nor a thread initialised, so no trace directory is given.
	ChildResult result = runInChild([&] { lumo_version_check_str(c.wanted); });
	if (c.err.empty())
		expectClean(result);
	else
		expectAbort(result, c.err);
}

// Seven characters and 57 more make 64, which the parser refuses as too long. It has to live at
// namespace scope because its table entry holds a pointer into it.
const std::string longVersion = "1.13.0-" + std::string(57, 'x');

// The library is 1.13.0. The major number must be equal and the wanted minor number at most 13,
// while the patch number and a suffix do not matter: 1.13.9 passes, 1.14.0 stops, and 0.13.0 stops
// although it is older. Text that does not parse gives two lines, the parser's error and then the
// refusal.
INSTANTIATE_TEST_SUITE_P(Lumo, LumoVersionCheck, ::testing::Values(
	VersionCase{"same", "1.13.0", ""},
	VersionCase{"olderMinor", "1.0.0", ""},
	VersionCase{"otherPatch", "1.13.9", ""},
	VersionCase{"suffix", "1.13.0-rc1", ""},
	VersionCase{"longestAccepted", "1.13.0-123456789012345678901234567890123456789012345678901234", ""},
	VersionCase{"newerMinor", "1.14.0",
		"FATAL: lumo_version_check_str: incompatible lumo minor version: wants 1.14.0, got 1.13.0\n"},
	VersionCase{"newerMajor", "2.0.0",
		"FATAL: lumo_version_check_str: incompatible lumo major version: wants 2.0.0, got 1.13.0\n"},
	VersionCase{"olderMajor", "0.13.0",
		"FATAL: lumo_version_check_str: incompatible lumo major version: wants 0.13.0, got 1.13.0\n"},
	VersionCase{"noPatch", "1.13",
		"ERROR: version_parse: missing patch number: 1.13\n"
		"FATAL: lumo_version_check_str: failed to parse provided version \"1.13\"\n"},
	VersionCase{"empty", "",
		"ERROR: version_parse: missing major number: \n"
		"FATAL: lumo_version_check_str: failed to parse provided version \"\"\n"},
	VersionCase{"letters", "1.1x.0",
		"ERROR: version_parse: failed to parse minor number: 1.1x.0\n"
		"FATAL: lumo_version_check_str: failed to parse provided version \"1.1x.0\"\n"},
	VersionCase{"negative", "-1.13.0",
		"ERROR: version_parse: invalid negative major number: -1.13.0\n"
		"FATAL: lumo_version_check_str: failed to parse provided version \"-1.13.0\"\n"},
	VersionCase{"tooLong", longVersion.c_str(),
		"ERROR: version_parse: version too long: " + longVersion + "\n"
		"FATAL: lumo_version_check_str: failed to parse provided version \"" + longVersion + "\"\n"},
	VersionCase{"null", nullptr, "FATAL: lumo_version_check_str: lumo version string is NULL\n"}),
	[](const auto &info) { return std::string(info.param.name); });

TEST_F(LumoMetadata, MarksAreEventsWithValueThenType)
{
	std::string stream = _dir / threadPath("trace", "host.77", 77, 5) + "/stream.obs";
	uint64_t before = 0;
	expectClean(run([&] {
		ready();
		// Taken after initialisation and before the first mark, as a lower bound for that mark's
		// clock.
		before = lumo_clock_now();
		lumo_mark_push(7, 42);
		// Negative values are allowed here; only 0 is refused. Labels are stricter and need a
		// value above 0.
		lumo_mark_pop(7, -42);
		// Emission does not check the type: that is a metadata matter.
		lumo_mark_set(150, INT64_MAX);
		lumo_flush();
		lumo_thread_free();
		lumo_proc_fini();
		// The child's variable is not visible to the parent, so the number travels through a file,
		// which the parent reads back below.
		EXPECT_TRUE(std::ofstream(_dir / "before") << before);
	}));
	before = std::stoull(trace::readFile(_dir / "before"));
	std::vector<trace::Event> events = trace::readStream(stream);
	// Stops the test on a wrong count, because the loop below indexes three events.
	ASSERT_EQ(events.size(), 3u);
	struct {
		const char *mcv;
		int64_t value;
		int32_t type;
	} expected[] = {{"OM[", 42, 7}, {"OM]", -42, 7}, {"OM=", INT64_MAX, 150}};
	for (size_t i = 0; i < 3; i++) {
		EXPECT_EQ(events[i].mcv, expected[i].mcv);
		EXPECT_EQ(events[i].flags, 0x0b);
		// The payload begins with the 8-byte value, so the 4-byte type is found at offset 8.
		// INT64_MAX shows that the value keeps its full width.
		EXPECT_EQ(events[i].field<int64_t>(0), expected[i].value);
		EXPECT_EQ(events[i].field<int32_t>(8), expected[i].type);
		// The first event is compared with the child's reading and each later one with the event
		// before it. Equal clocks are accepted, since two marks may fall on the same reading.
		EXPECT_GE(events[i].clock, i == 0 ? before : events[i - 1].clock);
	}
}

} // namespace
