// The FPGA task-library information table read for -x, and its bounds.

#include <gtest/gtest.h>
#include <memory>

#include "EmuTestSupport.hpp"
#include "emu/MirtuInfo.hpp"

using namespace lumoemu;

namespace {

// Writes small tables to a temporary file, loads them and checks the resulting entries, return
// code and messages. The base fixture calls the loader directly for ordinary content and for the
// limits on name length and entry count. A derived fixture prepares a loaded trace and reaches the
// same loader through system_init, where a malformed table fails the initialisation and an
// unreadable one ends the process.
const char *header = "type count name freq\n";

class EmuMirtuInfo : public ::testing::Test {
protected:
	// Members are initialised in declaration order, so the directory must stay above the path
	// built from it.
	TempDir _dir;
	std::string _path = _dir / "mirtu.txt";
	std::unique_ptr<mirtu_info> _info = std::make_unique<mirtu_info>();

	// Passes on the loader's own result: in these tests 0 is success, 1 an unreadable or empty
	// file and -1 a table that breaks a limit.
	int load(const std::string &content)
	{
		testtrace::writeFile(_path, content);
		return mirtu_info_load(*_info, _path.c_str());
	}

	// Joins name and instance number, so one comparison checks order, names and numbering. A line
	// with count 3 for matmul must give "matmul 1" to "matmul 3".
	std::vector<std::string> entries() const
	{
		std::vector<std::string> out;
		for (int i = 0; i < _info->nentries; i++)
			out.push_back(std::string(_info->entries[i].name) + " " + std::to_string(_info->entries[i].instance));
		return out;
	}
};

TEST_F(EmuMirtuInfo, InstancesOfOneName)
{
	MessageCapture capture;
	ASSERT_EQ(load(std::string(header) + "1 3 matmul 100\n2 1 fft 200\n"), 0);
	std::vector<std::string> expected = {"matmul 1", "matmul 2", "matmul 3", "fft 1"};
	EXPECT_EQ(entries(), expected);
	EXPECT_EQ(capture.text(), "");
}

// A count of 0 and any line without both the count and the name add nothing.
TEST_F(EmuMirtuInfo, LinesThatAddNothing)
{
	MessageCapture capture;
	// "word 2" lacks a name and "1 x name 1" lacks a numeric count. The last line has no newline
	// at its end and must still add its two entries.
	ASSERT_EQ(load(std::string(header) + "1 0 none 1\n\n   \n# comment line\nword 2\n1 x name 1\n1 2 last 0"), 0);
	EXPECT_EQ(entries(), (std::vector<std::string>{"last 1", "last 2"}));
	EXPECT_EQ(capture.text(), "");
}

TEST_F(EmuMirtuInfo, HeaderOnly)
{
	ASSERT_EQ(load(header), 0);
	EXPECT_EQ(_info->nentries, 0);
}

TEST_F(EmuMirtuInfo, UnreadableFileIsSilent)
{
	MessageCapture capture;
	// A file without even a header line gives the same result as a missing one.
	EXPECT_EQ(load(""), 1);
	EXPECT_EQ(mirtu_info_load(*_info, (_dir / "missing").c_str()), 1);
	EXPECT_EQ(capture.text(), "");
}

struct BoundsCase {
	const char *label;
	std::string lines;
	int result;
	// Entries left in the table after the load, also when it fails: what the lines before the
	// faulty one added stays.
	int entries;
	// Empty when no message is expected. Otherwise it must contain "{path}", because the test
	// replaces that part without checking that it was found.
	std::string message;
};

std::string line(unsigned count, const std::string &name)
{
	return "1 " + std::to_string(count) + " " + name + " 0\n";
}

const BoundsCase boundsCases[] = {
	{"name_of_127_characters", line(1, std::string(127, 'n')), 0, 1, ""},
	{"name_of_128_characters", line(1, "a") + line(1, std::string(128, 'n')), -1, 1,
		"lumoemu: ERROR: mirtu_info_load: {path}: line 3: accelerator name longer than 127 characters"},
	{"exactly_128_entries", line(100, "a") + line(28, "b"), 0, 128, ""},
	{"one_entry_too_many", line(100, "a") + line(28, "b") + line(1, "c"), -1, 128,
		"lumoemu: ERROR: mirtu_info_load: {path}: line 4: more than 128 accelerator instances"},
	{"count_too_large_at_once", line(129, "a"), -1, 0,
		"lumoemu: ERROR: mirtu_info_load: {path}: line 2: more than 128 accelerator instances"},
	// "%u" takes "-1" as the largest unsigned number.
	{"negative_count", "1 -1 a 0\n", -1, 0,
		"lumoemu: ERROR: mirtu_info_load: {path}: line 2: more than 128 accelerator instances"},
};

// The base already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class EmuMirtuInfoBounds : public EmuMirtuInfo, public ::testing::WithParamInterface<BoundsCase> {};

TEST_P(EmuMirtuInfoBounds, NeverPastTheTable)
{
	MessageCapture capture;
	EXPECT_EQ(load(header + GetParam().lines), GetParam().result);
	EXPECT_EQ(_info->nentries, GetParam().entries);
	std::string message = GetParam().message;
	if (!message.empty())
		message.replace(message.find("{path}"), 6, _path);
	// No output counts as an empty message, which avoids indexing an empty list.
	EXPECT_EQ(capture.lines().empty() ? "" : capture.lines()[0], message);
	EXPECT_LE(capture.lines().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Bounds, EmuMirtuInfoBounds, ::testing::ValuesIn(boundsCases),
	[](const auto &info) { return std::string(info.param.label); });

// Through the system: an error ends the initialisation; an unreadable file
// ends the process with status 1 and no message.
class EmuMirtuInfoSystem : public EmuMirtuInfo {
protected:
	std::string _root = _dir / "t";
	LoadedTrace _loaded;

	// Stops before system_init, so a test can first write the table it needs. No table is written
	// here, and the unreadable-file test depends on that absence.
	void SetUp() override
	{
		testtrace::Thread th;
		th.cpus = {{0, 0}};
		testtrace::writeTrace(_root, {th});
		// Captures the messages of loading only; it goes out of scope before the test body starts
		// its own capture.
		MessageCapture quiet;
		ASSERT_EQ(trace_load(_loaded.t, _root.c_str()), 0);
		_loaded.args.tracedir = _loaded.t.tracedir.c_str();
		_loaded.args.mirtuFile = _path.c_str();
	}
};

TEST_F(EmuMirtuInfoSystem, LoadedWithTheSystem)
{
	testtrace::writeFile(_path, std::string(header) + line(2, "acc"));
	MessageCapture capture;
	ASSERT_EQ(system_init(_loaded.sys, _loaded.args, _loaded.t), 0);
	ASSERT_NE(_loaded.sys.mirtu, nullptr);
	EXPECT_EQ(_loaded.sys.mirtu->nentries, 2);
}

TEST_F(EmuMirtuInfoSystem, ErrorEndsTheInitialisation)
{
	testtrace::writeFile(_path, std::string(header) + line(200, "acc"));
	MessageCapture capture;
	EXPECT_EQ(system_init(_loaded.sys, _loaded.args, _loaded.t), -1);
	// The loader reports the cause first and system_init then adds its own line.
	std::vector<std::string> expected = {
		"lumoemu: ERROR: mirtu_info_load: " + _path + ": line 2: more than 128 accelerator instances",
		"lumoemu: ERROR: system_init: mirtu info failed"};
	EXPECT_EQ(capture.lines("ERROR"), expected);
}

using EmuMirtuInfoSystemDeathTest = EmuMirtuInfoSystem;

TEST_F(EmuMirtuInfoSystemDeathTest, UnreadableFileEndsTheProcess)
{
	// Only the INFO lines of the loading before: every other line would
	// reach standard error.
	lumoemu::set_message_sink(
		[](const char *line, size_t length, void *) {
			if (strncmp(line, "INFO: ", 6) != 0)
				fwrite(line, 1, length, stderr);
		},
		nullptr);
	// The call runs in a child process, so its exit does not end the test run. The pattern "^$"
	// demands that nothing reached standard error.
	EXPECT_EXIT(system_init(_loaded.sys, _loaded.args, _loaded.t), ::testing::ExitedWithCode(1), "^$");
	// The sink is shared by the whole process, so it is removed before other tests run.
	lumoemu::set_message_sink(nullptr, nullptr);
}

} // namespace
