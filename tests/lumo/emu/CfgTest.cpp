// The window configurations: the copy of the configuration folder into a
// trace directory, the recursive copy, the single-window writer against a
// golden file, the folders and files created without following links, and
// the shipped placeholder folder.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "OutputTestSupport.hpp"
#include "emu/Cfg.hpp"
#include "emu/Recorder.hpp"

using namespace lumoemu;
namespace fs = std::filesystem;

namespace {

// The two literals are joined by the compiler, so the build must define LUMO_EMU_TEST_DATA_DIR as
// a quoted string, not as a bare path.
const std::string fixture = LUMO_EMU_TEST_DATA_DIR "/config-fixture";

// Expected messages take the system's own error text, so the comparisons do not depend on how the
// C library words an error.
std::string errorText(int error)
{
	return strerror(error);
}

// Every file below root, relative, with its contents.
std::map<std::string, std::string> treeOf(const std::string &root)
{
	// A sorted map makes the comparison independent of the order in which the file system lists
	// entries.
	std::map<std::string, std::string> tree;
	for (const auto &entry : fs::recursive_directory_iterator(root)) {
		std::string relative = fs::relative(entry.path(), root).string();
		// Folders get a marker in place of contents, so an empty folder still differs from a
		// missing one. is_directory follows links, but the iterator does not descend into them by
		// default: a link to a folder would appear as "<dir>" with nothing below it.
		tree[relative] = entry.is_directory() ? "<dir>" : readFile(entry.path().string());
	}
	return tree;
}

class EmuCfg : public ::testing::Test {
protected:
	TempDir dir;
	// Must stay declared after dir, because members are initialised in declaration order and this
	// one takes dir's path. With that path given, linesOf shows it as "{dir}", while text() keeps
	// the real path.
	MessageCapture capture{dir.path()};
	recorder r;
};

TEST_F(EmuCfg, CopiesTheConfigurationFolderWithItsSubfolder)
{
	ScopedEnv env("LUMO_CONFIG_DIR", fixture);
	ASSERT_EQ(recorder_init(&r, dir.path().c_str()), 0) << capture.text();
	EXPECT_EQ(capture.text(), "");
	EXPECT_EQ(treeOf(dir / "cfg"), (std::map<std::string, std::string>{{"window.cfg", "a window of the fixture\n"},
		{"sub", "<dir>"}, {"sub/inner.cfg", "a window in a subfolder\n"}}));
	EXPECT_EQ(r.dir, dir.path());
}

TEST_F(EmuCfg, ExistingCfgOnlyWarns)
{
	ScopedEnv env("LUMO_CONFIG_DIR", fixture);
	ASSERT_EQ(mkdir((dir / "cfg").c_str(), 0755), 0);
	// The file is not in the fixture, so the final tree tells apart a skipped copy from a merged
	// or a replaced folder.
	writeFile(dir / "cfg/mine.cfg", "kept");
	ASSERT_EQ(recorder_init(&r, dir.path().c_str()), 0);
	EXPECT_EQ(capture.text(), "lumoemu: WARN: directory '" + dir.path() + "/cfg' already exists, skipping config copy\n");
	EXPECT_EQ(treeOf(dir / "cfg"), (std::map<std::string, std::string>{{"mine.cfg", "kept"}}));

	// A second run in the same directory finds its own copy.
	TempDir other;
	MessageCapture again(other.path());
	ASSERT_EQ(recorder_init(&r, other.path().c_str()), 0);
	// Only this second call finds a cfg folder, the one made by the first call, so a single
	// warning is expected for the two runs.
	ASSERT_EQ(recorder_init(&r, other.path().c_str()), 0);
	EXPECT_EQ(linesOf(again, "WARN"),
		std::vector<std::string>{"directory '{dir}/cfg' already exists, skipping config copy"});
}

// A link named "cfg" is something in the way, even when it leads nowhere:
// nothing is written through it.
TEST_F(EmuCfg, CfgLinkIsNotFollowed)
{
	ScopedEnv env("LUMO_CONFIG_DIR", fixture);
	TempDir elsewhere;
	// The first target is an existing empty folder, the second a path in it that does not exist.
	// An existence check that follows links would miss the second one and go on to create the
	// folder.
	for (std::string target : {elsewhere.path(), elsewhere / "missing"}) {
		SCOPED_TRACE(target);
		// On the first turn there is nothing to remove and the failure is ignored; on the second
		// this removes the link of the first turn, not the folder it points to.
		unlink((dir / "cfg").c_str());
		ASSERT_EQ(symlink(target.c_str(), (dir / "cfg").c_str()), 0);
		capture.clear();
		ASSERT_EQ(recorder_init(&r, dir.path().c_str()), 0);
		EXPECT_EQ(linesOf(capture, "WARN"),
			std::vector<std::string>{"directory '{dir}/cfg' already exists, skipping config copy"});
		// Covers both targets: files copied through the first link, or a folder made through the
		// dangling one, would show up in here.
		EXPECT_TRUE(fs::is_empty(elsewhere.path()));
	}
}

TEST_F(EmuCfg, MissingConfigurationFolderFailsTheRun)
{
	ScopedEnv env("LUMO_CONFIG_DIR", dir / "absent");
	EXPECT_EQ(recorder_init(&r, dir.path().c_str()), -1);
	// The chain runs from the innermost function outwards: each caller adds its own line after the
	// one that failed below it.
	EXPECT_EQ(linesOf(capture), (std::vector<std::string>{
		"copy_recursive: opendir '{dir}/absent' failed: " + errorText(ENOENT),
		"cfg_generate: cannot copy config files: recursive copy failed", "recorder_init: cfg_generate failed"}));
	// A source that cannot be opened must leave no empty cfg folder behind, since the next run
	// would take that for an existing copy and skip its own.
	EXPECT_FALSE(fs::exists(dir / "cfg"));
}

TEST_F(EmuCfg, PathLimits)
{
	ScopedEnv env("LUMO_CONFIG_DIR", fixture);
	// 4092 characters and "/cfg" make 4096.
	std::string longDir(4092, 'd');
	EXPECT_EQ(recorder_init(&r, longDir.c_str()), -1);
	// The directory of 4092 characters is accepted by recorder_init and fails one level down, once
	// "/cfg" is added. This one of 4096 is already refused by recorder_init, so it yields one
	// message where the other yields two.
	std::string tooLong(4096, 'd');
	EXPECT_EQ(recorder_init(&r, tooLong.c_str()), -1);
	EXPECT_EQ(linesOf(capture), (std::vector<std::string>{"cfg_generate: path too long: " + longDir + "/cfg",
		"recorder_init: cfg_generate failed", "recorder_init: snprintf failed: path too long"}));
}

TEST_F(EmuCfg, FailingEntriesAreReportedAndSkipped)
{
	TempDir source;
	writeFile(source / "a.cfg", "a");
	ASSERT_EQ(mkdir((source / "sub").c_str(), 0755), 0);
	writeFile(source / "sub/b.cfg", "b");
	// A dangling link is the one entry that cannot be copied, as it has no target to stat. It lies
	// in a subfolder to show that the failure reaches the result of the outermost call while its
	// neighbour b.cfg is still copied.
	ASSERT_EQ(symlink((source / "nowhere").c_str(), (source / "sub/broken").c_str()), 0);
	// Links in the source are followed: a file and a folder.
	ASSERT_EQ(symlink((source / "a.cfg").c_str(), (source / "alias.cfg").c_str()), 0);
	ASSERT_EQ(symlink((source / "sub").c_str(), (source / "linked-sub").c_str()), 0);
	// A FIFO is copied as an empty file instead of hanging the copy.
	ASSERT_EQ(mkfifo((source / "fifo").c_str(), 0600), 0);

	EXPECT_EQ(copy_recursive(source.path().c_str(), (dir / "dst").c_str()), -1);
	std::vector<std::string> lines = linesOf(capture);
	// Folder entries come in no fixed order, so the messages are compared without order. A
	// multiset rather than a set, because the same summary line is expected three times: for sub,
	// for linked-sub and for the source folder itself.
	std::multiset<std::string> errors;
	for (std::string &line : lines) {
		// The capture only shortens the path of dir, so the random path of the second temporary
		// folder is replaced here by hand.
		size_t at = line.find(source.path());
		if (at != std::string::npos)
			line.replace(at, source.path().size(), "{src}");
		errors.insert(line);
	}
	// broken is reached twice, through sub and through linked-sub.
	EXPECT_EQ(errors, (std::multiset<std::string>{
		"copy_recursive: stat '{src}/sub/broken' failed: " + errorText(ENOENT),
		"copy_recursive: stat '{src}/linked-sub/broken' failed: " + errorText(ENOENT),
		"copy_recursive: some files couldn't be copied", "copy_recursive: some files couldn't be copied",
		"copy_recursive: some files couldn't be copied"}));
	// The one position that is certain: the outermost folder reports only after its entries are
	// done.
	EXPECT_EQ(lines.back(), "copy_recursive: some files couldn't be copied");
	// The link linked-sub has become a real folder: treeOf would not list b.cfg below it
	// otherwise.
	EXPECT_EQ(treeOf(dir / "dst"), (std::map<std::string, std::string>{{"a.cfg", "a"}, {"alias.cfg", "a"},
		{"fifo", ""}, {"sub", "<dir>"}, {"sub/b.cfg", "b"}, {"linked-sub", "<dir>"}, {"linked-sub/b.cfg", "b"}}));
}

TEST_F(EmuCfg, DestinationMustBeNew)
{
	ASSERT_EQ(mkdir((dir / "dst").c_str(), 0755), 0);
	// copy_recursive creates the destination itself and treats an existing one as an error, even
	// when it is empty. Accepting an existing cfg folder with a warning is therefore a decision of
	// its callers.
	EXPECT_EQ(copy_recursive(fixture.c_str(), (dir / "dst").c_str()), -1);
	EXPECT_EQ(linesOf(capture), std::vector<std::string>{"copy_recursive: mkdir '{dir}/dst' failed: " + errorText(EEXIST)});
	EXPECT_TRUE(fs::is_empty(dir / "dst"));
}

// ---- One window configuration ----

std::string goldenWindow(const std::string &title, long type)
{
	// The text is spelled out in full so that a changed line in the writer shows up here. The
	// title appears in three places: the banner, window_name and the label filter. The type is the
	// complete event number, which is 200 more than the number handed to write_cfg.
	return "#VistelCFG\n"
	       "ConfigFile.Version: 3.4\n"
	       "ConfigFile.NumWindows: 1\n"
	       "\n"
	       "\n"
	       "################################################################################\n"
	       "< NEW DISPLAYING WINDOW " + title + " >\n"
	       "################################################################################\n"
	       "window_name " + title + "\n"
	       "window_type single\n"
	       "window_id 1\n"
	       "window_position_x 100\n"
	       "window_position_y 100\n"
	       "window_width 600\n"
	       "window_height 150\n"
	       "window_comm_lines_enabled true\n"
	       "window_flags_enabled false\n"
	       "window_noncolor_mode true\n"
	       "window_color_mode window_in_null_gradient_mode\n"
	       "window_logical_filtered true\n"
	       "window_physical_filtered false\n"
	       "window_comm_fromto true\n"
	       "window_comm_tagsize true\n"
	       "window_comm_typeval true\n"
	       "window_units Microseconds\n"
	       "window_maximum_y 1000.0\n"
	       "window_minimum_y 1.0\n"
	       "window_compute_y_max true\n"
	       "window_level thread\n"
	       "window_scale_relative 1.000000000000\n"
	       "window_end_time_relative 1.000000000000\n"
	       "window_object appl { 1, { All } }\n"
	       "window_begin_time_relative 0.000000000000\n"
	       "window_open true\n"
	       "window_drawmode draw_randnotzero\n"
	       "window_drawmode_rows draw_randnotzero\n"
	       "window_pixel_size 1\n"
	       "window_labels_to_draw 1\n"
	       "window_selected_functions { 14, { {cpu, Active Thd}, {appl, Adding}, {task, Adding}, "
	       "{thread, Next Evt Val}, {node, Adding}, {system, Adding}, {workload, Adding}, {from_obj, All}, "
	       "{to_obj, All}, {tag_msg, All}, {size_msg, All}, {bw_msg, All}, {evt_type, =}, {evt_value, All} } }\n"
	       "window_compose_functions { 9, { {compose_cpu, As Is}, {compose_appl, As Is}, {compose_task, As Is}, "
	       "{compose_thread, As Is}, {compose_node, As Is}, {compose_system, As Is}, {compose_workload, As Is}, "
	       "{topcompose1, As Is}, {topcompose2, As Is} } }\n"
	       "window_filter_module evt_type 1 " + std::to_string(type) + "\n"
	       "window_filter_module evt_type_label 1 \"" + title + "\"\n";
}

TEST_F(EmuCfg, WindowGoldenAndFoldersCreated)
{
	// The title is a printf format with its arguments, here filling in "cycles". The number 3
	// becomes event type 203 in the file, and none of the three folders in the path exists
	// beforehand.
	ASSERT_EQ(write_cfg(dir.path().c_str(), "cfg/cpu/quav/hwc-cycles.cfg", 3, "CPU: Quav %s of the RUNNING thread",
		"cycles"), 0) << capture.text();
	EXPECT_EQ(readFile(dir / "cfg/cpu/quav/hwc-cycles.cfg"), goldenWindow("CPU: Quav cycles of the RUNNING thread", 203));
	struct stat status;
	ASSERT_EQ(stat((dir / "cfg/cpu/quav").c_str(), &status), 0);
	// Keeps just the bits outside 0755, which are the write bits of group and others. Comparing
	// with 0755 itself would fail under a umask such as 077, which takes away more.
	EXPECT_EQ(status.st_mode & 0777 & ~0755, 0u);

	// Folders that exist are used, the file is replaced.
	writeFile(dir / "cfg/cpu/quav/hwc-cycles.cfg", std::string(5000, 'x'));
	// The old content of 5000 bytes is longer than the new text, so a writer that did not truncate
	// the file would leave a tail of x and fail the comparison.
	ASSERT_EQ(write_cfg(dir.path().c_str(), "cfg/cpu/quav/hwc-cycles.cfg", 3, "%s", "short"), 0);
	EXPECT_EQ(readFile(dir / "cfg/cpu/quav/hwc-cycles.cfg"), goldenWindow("short", 203));
}

TEST_F(EmuCfg, TitleIsCutTo1023Characters)
{
	std::string title(2000, 't');
	// A title that is too long is shortened without an error: 1023 of the 2000 characters remain,
	// and the call still returns 0.
	ASSERT_EQ(write_cfg(dir.path().c_str(), "w.cfg", 0, "%s", title.c_str()), 0);
	EXPECT_EQ(readFile(dir / "w.cfg"), goldenWindow(std::string(1023, 't'), 200));
}

struct WindowPathCase {
	const char *label;
	// Prepares dir and elsewhere.
	std::function<void(const std::string &dir, const std::string &elsewhere)> plant;
	const char *path;
	// The message up to the system's error text; the test appends that text from the error number
	// below.
	std::string first;
	int error;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const WindowPathCase &c, std::ostream *out)
{
	*out << c.label;
}

class EmuCfgWindowPath : public EmuCfg, public ::testing::WithParamInterface<WindowPathCase> {};

TEST_P(EmuCfgWindowPath, RefusedWithoutWritingElsewhere)
{
	TempDir elsewhere;
	// The file is the target of one of the links, and the folder the target of others. Comparing
	// the whole tree afterwards catches an overwritten file as well as a newly created one.
	writeFile(elsewhere / "victim", "precious");
	GetParam().plant(dir.path(), elsewhere.path());
	EXPECT_EQ(write_cfg(dir.path().c_str(), GetParam().path, 0, "%s", "t"), -1);
	EXPECT_EQ(linesOf(capture), (std::vector<std::string>{GetParam().first + errorText(GetParam().error),
		"write_cfg: cfg_file_write failed"}));
	EXPECT_EQ(treeOf(elsewhere.path()), (std::map<std::string, std::string>{{"victim", "precious"}}));
}

// An ASSERT leaves only the function it stands in, which must return void. When the link cannot be
// made, the calling test is marked as failed but still runs on.
void linkAt(const std::string &target, const std::string &at)
{
	ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0);
}

// The cases keep the errors apart: ELOOP for a link, ENOTDIR for a plain file where a folder is
// needed, EISDIR for a folder where the file should go, EINVAL for a ".." component. Folder
// problems are reported while the path is created, problems of the last component by the open.
INSTANTIATE_TEST_SUITE_P(SafeForm, EmuCfgWindowPath, ::testing::Values(
	WindowPathCase{"cfg_is_a_link", [](const std::string &d, const std::string &e) { linkAt(e, d + "/cfg"); },
		"cfg/cpu/x.cfg", "cfg_file_write: cannot create path to {dir}/cfg/cpu/x.cfg: ", ELOOP},
	WindowPathCase{"deeper_folder_is_a_link",
		[](const std::string &d, const std::string &e) {
			// A real cfg folder lets the walk pass its first component, so the link is met at the
			// second one.
			ASSERT_EQ(mkdir((d + "/cfg").c_str(), 0755), 0);
			linkAt(e, d + "/cfg/cpu");
		},
		"cfg/cpu/x.cfg", "cfg_file_write: cannot create path to {dir}/cfg/cpu/x.cfg: ", ELOOP},
	WindowPathCase{"window_file_is_a_link", [](const std::string &d, const std::string &e) {
			ASSERT_EQ(mkdir((d + "/cfg").c_str(), 0755), 0);
			linkAt(e + "/victim", d + "/cfg/x.cfg");
		},
		"cfg/x.cfg", "cfg_file_write: fopen {dir}/cfg/x.cfg failed: ", ELOOP},
	WindowPathCase{"window_file_is_a_dangling_link", [](const std::string &d, const std::string &e) {
			// Opening this link for writing in the ordinary way would create its target in the
			// other folder, which the tree comparison would show.
			linkAt(e + "/created", d + "/x.cfg");
		},
		"x.cfg", "cfg_file_write: fopen {dir}/x.cfg failed: ", ELOOP},
	WindowPathCase{"parent_component_climbs_out", [](const std::string &, const std::string &) {},
		"cfg/../../x.cfg", "cfg_file_write: cannot create path to {dir}/cfg/../../x.cfg: ", EINVAL},
	WindowPathCase{"file_in_place_of_a_folder",
		[](const std::string &d, const std::string &) { writeFile(d + "/cfg", "a file"); },
		"cfg/cpu/x.cfg", "cfg_file_write: cannot create path to {dir}/cfg/cpu/x.cfg: ", ENOTDIR},
	WindowPathCase{"folder_in_place_of_the_file",
		[](const std::string &d, const std::string &) { ASSERT_EQ(mkdir((d + "/x.cfg").c_str(), 0755), 0); },
		"x.cfg", "cfg_file_write: fopen {dir}/x.cfg failed: ", EISDIR}),
	[](const auto &info) { return std::string(info.param.label); });

TEST_F(EmuCfg, LinkedRootIsFollowed)
{
	TempDir real;
	// The ban on links covers the components below the trace directory. The directory itself may
	// be reached through one, as the user chose that path.
	linkAt(real.path(), dir / "trace");
	ASSERT_EQ(write_cfg((dir / "trace").c_str(), "cfg/thread/x.cfg", 1, "%s", "t"), 0) << capture.text();
	EXPECT_EQ(readFile(real / "cfg/thread/x.cfg"), goldenWindow("t", 201));
}

// The shipped placeholders are what the window writer writes for the event
// types the emulator declares, and come with their README.
TEST(EmuCfgPlaceholders, ShippedFolderIsWhatTheWriterWrites)
{
	const std::string shipped = LUMO_SHIPPED_CONFIG_DIR;
	const struct {
		const char *path;
		long type;
		const char *title;
	} windows[] = {
		{"thread/lumo/tid-active.cfg", 2, "Thread: TID of the ACTIVE thread"},
		{"thread/lumo/state.cfg", 4, "Thread: thread state"},
		{"thread/lumo/cpu-affinity.cfg", 6, "Thread: CPU affinity"},
		{"thread/lumo/flush.cfg", 7, "Thread: Flushing lumo buffer"},
		{"cpu/lumo/pid-running.cfg", 1, "CPU: PID of the RUNNING thread"},
		{"cpu/lumo/tid-running.cfg", 2, "CPU: TID of the RUNNING thread"},
		{"cpu/lumo/nrunning.cfg", 3, "CPU: Number of RUNNING threads"},
		{"cpu/lumo/flush.cfg", 7, "CPU: Flushing lumo buffer of the RUNNING thread"},
	};
	TempDir written;
	MessageCapture capture;
	std::set<std::string> files;
	for (const auto &w : windows) {
		// write_cfg adds 200 to its number, so 200 is taken off first: type 2 is passed as -198
		// and comes out as 2 in the file.
		ASSERT_EQ(write_cfg(written.path().c_str(), w.path, w.type - 200, "%s", w.title), 0);
		EXPECT_EQ(readFile(shipped + "/" + w.path), readFile(written / w.path)) << w.path;
		files.insert(w.path);
	}
	// The opposite direction of the loop above: a file added to the shipped folder without a row
	// in the table fails here. README is the one exception.
	for (const auto &entry : fs::recursive_directory_iterator(shipped)) {
		std::string relative = fs::relative(entry.path(), shipped).string();
		if (entry.is_regular_file() && relative != "README") {
			EXPECT_EQ(files.count(relative), 1u) << "not a known placeholder: " << relative;
		}
	}
	EXPECT_NE(readFile(shipped + "/README").find("placeholders"), std::string::npos);
}

} // namespace
