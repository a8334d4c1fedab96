// The output checker: a small valid trace directory passes, and for each
// check a copy broken in one place is rejected with the problem named, so
// the checker is known to catch what it claims.

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "lumo/support/TempDir.hpp"
#include "lumo/vistel/VistelCheck.hpp"
#include "lumo/vistel/VistelGolden.hpp"

namespace {

// A valid directory: "thread" with two rows and types 4 (values) and 6 (no
// values), "cpu" with one row writing its undeclared types 1 and 3 and its
// declared type 7.
struct Files {
	// Times run 0, 100, 100, 300: two records may share a time, and the last may fall exactly on
	// the end time. The zero of type 4 and the -5 of type 6 have no declaration in the
	// configuration, which is accepted as long as the values of type 6 are not asked for.
	std::string threadVst =
		"#Vistel (19/01/38 at 03:14):00000000000000000300_ns:0:1:1(2:1)\n"
		"2:0:1:1:1:0:4:1\n"
		"2:0:1:1:2:100:4:2\n"
		"2:0:1:1:2:100:4:0\n"
		"2:0:1:1:1:300:6:-5\n";
	// The prefix ends with the newline of its last palette line, so the leading "\n\n" makes the
	// two empty lines that must come before an EVENT_TYPE. Type 6 keeps its VALUES line although
	// it declares no value.
	std::string threadVsc = std::string(vistel::goldenConfigPrefix)
		+ "\n\nEVENT_TYPE\n0 4          Thread: thread state\nVALUES\n1    Running\n2    Paused\n"
		  "\n\nEVENT_TYPE\n0 6          Thread: CPU affinity\nVALUES\n";
	std::string threadRow = "LEVEL NODE SIZE 1\nhostname\n\nLEVEL THREAD SIZE 2\nTH 1.1\nTH 1.2\n";
	// The 77 of type 1 shows that a value of an undeclared cpu type passes too.
	std::string cpuVst =
		"#Vistel (19/01/38 at 03:14):00000000000000000300_ns:0:1:1(1:1)\n"
		"2:0:1:1:1:0:1:77\n"
		"2:0:1:1:1:0:3:1\n"
		"2:0:1:1:1:300:7:1\n";
	std::string cpuVsc = std::string(vistel::goldenConfigPrefix)
		+ "\n\nEVENT_TYPE\n0 7          Flushing lumo buffer of the RUNNING thread\nVALUES\n1    Flushing\n";
	std::string cpuRow = "LEVEL NODE SIZE 1\nhostname\n\nLEVEL THREAD SIZE 1\n CPU 0.0\n";
};

// Binary mode keeps the bytes as given, since the checker compares parts of these files byte for
// byte. The stream is closed when the function returns, so the text is written out before a check
// reads it.
void writeFile(const std::string &path, const std::string &text)
{
	std::ofstream out(path, std::ios::binary);
	out << text;
}

// The shared base name is what makes three files one trace, so this gives the two traces "thread"
// and "cpu".
void writeFiles(const TempDir &dir, const Files &files)
{
	writeFile(dir / "thread.vst", files.threadVst);
	writeFile(dir / "thread.vsc", files.threadVsc);
	writeFile(dir / "thread.row", files.threadRow);
	writeFile(dir / "cpu.vst", files.cpuVst);
	writeFile(dir / "cpu.vsc", files.cpuVsc);
	writeFile(dir / "cpu.row", files.cpuRow);
}

// Changes the first occurrence only. A missing text fails the running test, so a case whose
// pattern no longer matches the files cannot go unnoticed. The assertion leaves just this
// function, which has to return void for it, and the caller carries on.
void replaceOnce(std::string &text, const std::string &from, const std::string &to)
{
	size_t at = text.find(from);
	ASSERT_NE(at, std::string::npos) << from;
	text.replace(at, from.size(), to);
}

// The reports compared here also fix the order of the traces: cpu comes first by name although
// thread is written first.
TEST(VistelCheck, ValidDirectoryPassesAndReportsItsTypes)
{
	TempDir dir;
	writeFiles(dir, Files());
	// The empty name asks for type 4 in every trace; cpu has no such record, which is no error.
	// Type 6 is not asked for, so its -5 passes.
	vistel::CheckResult result = vistel::checkTraceDir(dir.path(), {{{"", 4}, {"cpu", 7}}});
	ASSERT_TRUE(result.ok()) << result.errorText();
	ASSERT_EQ(result.traces.size(), 2u);
	EXPECT_EQ(vistel::formatReport(result.traces[0]), "cpu: rows 1, records 3, end 300, types 1 3 7");
	EXPECT_EQ(vistel::formatReport(result.traces[1]), "thread: rows 2, records 4, end 300, types 4 6");
	ASSERT_NE(result.find("thread"), nullptr);
	EXPECT_EQ(result.find("thread")->types, (std::set<int64_t>{4, 6}));
}

// One way to spoil the valid directory: an edit of the texts, a file left out, or just a stricter
// request through declaredValues. Fields left out keep their defaults, so an ordinary case gives
// only the first three.
struct BrokenCase {
	// Also the end of the test's name, so it must be unique and hold only letters, digits and
	// underscores.
	const char *label;
	// Works on a Files made for this one test, so edits cannot leak into another case. Cases that
	// need no edit still supply an empty function, because it is called unconditionally.
	std::function<void(Files &)> breakIt;
	// Part of the one error expected.
	const char *error;
	// Types whose values must be declared.
	std::vector<std::pair<std::string, int64_t>> declaredValues = {};
	// A file left out.
	const char *missing = nullptr;
};

const BrokenCase brokenCases[] = {
	// Body syntax.
	{"header_end_time_of_19_digits",
		[](Files &f) { replaceOnce(f.threadVst, "00000000000000000300_ns", "0000000000000000300_ns"); },
		"thread.vst:1: malformed header"},
	{"header_end_time_not_digits",
		[](Files &f) { replaceOnce(f.threadVst, "00000000000000000300_ns", "0000000000000000030x_ns"); },
		"thread.vst:1: malformed header"},
	{"header_row_count_malformed", [](Files &f) { replaceOnce(f.threadVst, "(2:1)", "(02:1)"); },
		"thread.vst:1: malformed header"},
	{"header_missing", [](Files &f) { replaceOnce(f.threadVst, "#Vistel (19/01/38 at 03:14):00000000000000000300_ns:0:1:1(2:1)\n", ""); },
		"thread.vst:1: malformed header"},
	{"record_kind_not_2", [](Files &f) { replaceOnce(f.threadVst, "2:0:1:1:2:100:4:2", "1:0:1:1:2:100:4:2"); },
		"thread.vst:3: malformed record"},
	{"record_field_missing", [](Files &f) { replaceOnce(f.threadVst, "2:0:1:1:2:100:4:2", "2:0:1:1:2:100:4"); },
		"thread.vst:3: malformed record"},
	{"record_field_extra", [](Files &f) { replaceOnce(f.threadVst, "2:0:1:1:2:100:4:2", "2:0:1:1:2:100:4:2:0"); },
		"thread.vst:3: malformed record"},
	{"record_leading_zero", [](Files &f) { replaceOnce(f.threadVst, "2:0:1:1:2:100:4:2", "2:0:1:1:02:100:4:2"); },
		"thread.vst:3: malformed record"},
	{"record_negative_time", [](Files &f) { replaceOnce(f.threadVst, "2:0:1:1:1:0:4:1", "2:0:1:1:1:-1:4:1"); },
		"thread.vst:2: malformed record"},
	{"record_value_beyond_int64",
		[](Files &f) { replaceOnce(f.threadVst, "2:0:1:1:2:100:4:2", "2:0:1:1:2:100:4:9223372036854775808"); },
		"thread.vst:3: malformed record"},
	{"record_empty_line", [](Files &f) { replaceOnce(f.threadVst, "2:0:1:1:2:100:4:2\n", "2:0:1:1:2:100:4:2\n\n"); },
		"thread.vst:4: malformed record"},
	{"row_zero", [](Files &f) { replaceOnce(f.threadVst, "2:0:1:1:2:100:4:2", "2:0:1:1:0:100:4:2"); },
		"thread.vst:3: row 0 outside 1..2"},
	{"row_past_the_count", [](Files &f) { replaceOnce(f.threadVst, "2:0:1:1:2:100:4:2", "2:0:1:1:3:100:4:2"); },
		"thread.vst:3: row 3 outside 1..2"},
	{"time_decreases", [](Files &f) { replaceOnce(f.threadVst, "2:0:1:1:2:100:4:0", "2:0:1:1:2:99:4:0"); },
		"thread.vst:4: time 99 before the previous 100"},
	{"time_after_end", [](Files &f) { replaceOnce(f.threadVst, "2:0:1:1:1:300:6:-5", "2:0:1:1:1:301:6:-5"); },
		"thread.vst:5: time 301 after the end time 300"},
	{"last_line_without_newline", [](Files &f) { f.threadVst.pop_back(); },
		"thread.vst:5: last line does not end with a newline"},
	{"empty_body", [](Files &f) { f.threadVst.clear(); }, "thread.vst: empty file: no header"},

	// Event configuration.
	{"palette_colour_changed", [](Files &f) { replaceOnce(f.threadVsc, "7   {145,  30, 180}", "7   {145,  31, 180}"); },
		"thread.vsc:25: the defaults block and palette differ"},
	{"defaults_padding_changed", [](Files &f) { replaceOnce(f.threadVsc, "SPEED               1", "SPEED              1"); },
		"thread.vsc:6: the defaults block and palette differ"},
	{"type_without_values_line",
		[](Files &f) { replaceOnce(f.threadVsc, "0 6          Thread: CPU affinity\nVALUES\n", "0 6          Thread: CPU affinity\n"); },
		"without its VALUES line"},
	{"type_declared_twice", [](Files &f) { replaceOnce(f.threadVsc, "0 6          Thread", "0 4          Thread"); },
		"type 4 declared twice"},
	{"value_declared_twice", [](Files &f) { replaceOnce(f.threadVsc, "2    Paused", "1    Paused"); },
		"value 1 declared twice in type 4"},
	{"type_line_not_padded", [](Files &f) { replaceOnce(f.threadVsc, "0 4          Thread", "0 4 Thread"); },
		"malformed event type line"},
	{"type_line_without_zero", [](Files &f) { replaceOnce(f.threadVsc, "0 4          Thread", "1 4          Thread"); },
		"malformed event type line"},
	{"value_line_not_padded", [](Files &f) { replaceOnce(f.threadVsc, "1    Running", "1 Running"); },
		"malformed value line: 1 Running"},
	{"blocks_separated_by_one_line", [](Files &f) { replaceOnce(f.threadVsc, "Paused\n\n\nEVENT_TYPE", "Paused\n\nEVENT_TYPE"); },
		"expected two empty lines and EVENT_TYPE"},
	{"config_without_final_newline", [](Files &f) { f.threadVsc.pop_back(); }, "last line does not end with a newline"},

	// Row file.
	{"row_preamble_changed", [](Files &f) { replaceOnce(f.threadRow, "LEVEL NODE SIZE 1", "LEVEL NODE SIZE 2"); },
		"thread.row:1: expected the preamble line 'LEVEL NODE SIZE 1'"},
	{"row_preamble_without_hostname", [](Files &f) { replaceOnce(f.threadRow, "hostname\n", "host\n"); },
		"thread.row:2: expected the preamble line 'hostname'"},
	{"row_size_line_malformed", [](Files &f) { replaceOnce(f.threadRow, "LEVEL THREAD SIZE 2", "LEVEL THREAD SIZE two"); },
		"thread.row:4: expected 'LEVEL THREAD SIZE <rows>'"},
	{"row_label_missing", [](Files &f) { replaceOnce(f.threadRow, "TH 1.2\n", ""); }, "thread.row: 1 labels for 2 rows"},
	{"row_label_extra", [](Files &f) { f.threadRow += "TH 1.3\n"; }, "thread.row: 3 labels for 2 rows"},

	// Across the three files.
	{"row_count_differs_from_header",
		[](Files &f) { replaceOnce(f.threadRow, "SIZE 2\nTH 1.1\nTH 1.2\n", "SIZE 3\nTH 1.1\nTH 1.2\nTH 1.3\n"); },
		"thread.row: 3 rows, the body's header says 2"},
	{"type_not_declared", [](Files &f) { replaceOnce(f.threadVst, "2:0:1:1:1:300:6:-5", "2:0:1:1:1:300:9:-5"); },
		"thread.vst: type 9 is not declared in thread.vsc"},
	// Types 1 to 3 may stay undeclared in the cpu trace only.
	{"undeclared_cpu_type_elsewhere", [](Files &f) { replaceOnce(f.threadVst, "2:0:1:1:1:300:6:-5", "2:0:1:1:1:300:1:-5"); },
		"thread.vst: type 1 is not declared in thread.vsc"},
	{"cpu_type_4_not_declared", [](Files &f) { replaceOnce(f.cpuVst, "2:0:1:1:1:0:3:1", "2:0:1:1:1:0:4:1"); },
		"cpu.vst: type 4 is not declared in cpu.vsc"},
	{"value_not_declared", [](Files &f) { replaceOnce(f.threadVst, "2:0:1:1:2:100:4:2", "2:0:1:1:2:100:4:3"); },
		"thread.vst: value 3 of type 4 is not declared in thread.vsc", {{"thread", 4}}},
	{"negative_value_not_declared", [](Files &f) { (void) f; },
		"thread.vst: value -5 of type 6 is not declared in thread.vsc", {{"", 6}}},

	// The directory.
	{"trace_without_row_file", [](Files &f) { (void) f; }, "cpu.row: missing: trace 'cpu' needs all three files", {},
		"cpu.row"},
	{"trace_without_body", [](Files &f) { (void) f; }, "thread.vst: missing: trace 'thread' needs all three files", {},
		"thread.vst"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BrokenCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const BrokenCase &c, std::ostream *out)
{
	*out << c.label;
}

// Holds no state of its own; it only gives the test access to its BrokenCase.
class VistelCheckRejects : public ::testing::TestWithParam<BrokenCase> {};

// The order matters: the texts are broken before they are written, and a file is left out by
// removing it after all six exist.
TEST_P(VistelCheckRejects, OneBrokenPlace)
{
	Files files;
	GetParam().breakIt(files);
	TempDir dir;
	writeFiles(dir, files);
	if (GetParam().missing != nullptr)
		unlink((dir / GetParam().missing).c_str());

	// The inner braces build a CheckOptions from the pairs of the case; with none, no values are
	// checked against the declarations.
	vistel::CheckResult result = vistel::checkTraceDir(dir.path(), {GetParam().declaredValues});
	// Exactly one error is demanded, so a break that sets off a second complaint fails as well. It
	// is an assertion because errors[0] is read next.
	ASSERT_EQ(result.errors.size(), 1u) << result.errorText();
	EXPECT_NE(result.errors[0].find(GetParam().error), std::string::npos) << result.errors[0];
	// Compares the start of the message with the directory's path, so a bare "thread.vst:3: ..."
	// would not do.
	EXPECT_EQ(result.errors[0].compare(0, dir.path().size(), dir.path()), 0) << "errors name the file";
}

// The label becomes the last part of the test name, as in
// EveryCheck/VistelCheckRejects.OneBrokenPlace/row_zero, so that a single case can be picked with
// a filter.
INSTANTIATE_TEST_SUITE_P(EveryCheck, VistelCheckRejects, ::testing::ValuesIn(brokenCases),
	[](const auto &info) { return std::string(info.param.label); });

// Type 4 is asked for and its value 0 has no declaration, so this passes only because zero is
// exempt.
TEST(VistelCheck, ValuesOfOtherTypesAndZeroAreNotChecked)
{
	Files files;
	// Value 0 of type 4 is in the valid body; 77 of the cpu's type 1 is
	// undeclared, but type 1 is not declared at all and not asked for.
	TempDir dir;
	writeFiles(dir, files);
	// Neither pair names type 6, so its undeclared -5 must pass as well.
	vistel::CheckResult result = vistel::checkTraceDir(dir.path(), {{{"cpu", 7}, {"thread", 4}}});
	EXPECT_TRUE(result.ok()) << result.errorText();
}

// An empty directory and one that does not exist must give different messages, one error each.
TEST(VistelCheck, DirectoryWithoutTraces)
{
	TempDir dir;
	vistel::CheckResult result = vistel::checkTraceDir(dir.path());
	ASSERT_EQ(result.errors.size(), 1u);
	EXPECT_NE(result.errors[0].find("no visualiser trace"), std::string::npos);

	// The name is never created inside the temporary directory, so opening it fails.
	vistel::CheckResult missing = vistel::checkTraceDir(dir / "absent");
	ASSERT_EQ(missing.errors.size(), 1u);
	EXPECT_NE(missing.errors[0].find("cannot open the trace directory"), std::string::npos);
}

// The program, as the emulator tests and CI run it.
struct ProgramRun {
	// Stays -1 when the pipes cannot be made, and is -1 too when the program is ended by a signal;
	// no exit status has that value.
	int status = -1;
	std::string out;
	std::string err;
};

// Reads until end of file or an error. A pipe reports end of file only once every write end is
// closed, so the caller must close its own copies first.
std::string readAll(int fd)
{
	std::string text;
	char buffer[4096];
	ssize_t n;
	while ((n = read(fd, buffer, sizeof(buffer))) > 0)
		text.append(buffer, (size_t) n);
	return text;
}

// Runs the real program in a child process with its standard output and standard error each led
// into a pipe, then collects both texts and the exit status.
ProgramRun runChecker(const std::vector<std::string> &arguments)
{
	ProgramRun run;
	int out[2], err[2];
	if (pipe(out) != 0 || pipe(err) != 0)
		return run;
	pid_t pid = fork();
	if (pid == 0) {
		// From here to execv this is the child: descriptors 1 and 2 now lead to the pipes and stay
		// so across the exec.
		dup2(out[1], 1);
		dup2(err[1], 2);
		close(out[0]);
		close(err[0]);
		// execv wants an array of pointers to writable characters that ends with a null pointer.
		// The pointers refer into program and copies, so neither may change once they are taken.
		std::vector<char *> argv;
		std::string program = LUMO_VISTEL_CHECK;
		argv.push_back(program.data());
		std::vector<std::string> copies = arguments;
		// Iterates by reference: a copy made for each turn would be gone by the time execv reads
		// its pointer.
		for (std::string &argument : copies)
			argv.push_back(argument.data());
		argv.push_back(nullptr);
		execv(program.c_str(), argv.data());
		// Reached only when execv fails. _exit skips the exit handlers and the buffered output
		// inherited from the test process, and 127 differs from the program's own 0, 1 and 2.
		_exit(127);
	}
	// While the parent held these write ends, readAll would never see the end of file.
	close(out[1]);
	close(err[1]);
	// Both outputs are small: read one after the other.
	run.out = readAll(out[0]);
	run.err = readAll(err[0]);
	close(out[0]);
	close(err[0]);
	int status = 0;
	// Waits only after both pipes are drained, since a child blocked on a full pipe would never
	// exit.
	waitpid(pid, &status, 0);
	run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	return run;
}

// Covers each exit status: 0 with the reports alone, 1 with the problem on standard error, 2 for a
// bad command line.
TEST(VistelCheckProgram, ReportsAndExitStatus)
{
	TempDir dir;
	Files files;
	writeFiles(dir, files);
	// "thread:4" is split at its last colon and limits the check to that trace; the plain "7"
	// applies to both.
	ProgramRun good = runChecker({"-v", "thread:4", "-v", "7", dir.path()});
	EXPECT_EQ(good.status, 0) << good.err;
	EXPECT_EQ(good.out, "cpu: rows 1, records 3, end 300, types 1 3 7\n"
			    "thread: rows 2, records 4, end 300, types 4 6\n");
	EXPECT_EQ(good.err, "");

	ProgramRun undeclared = runChecker({"-v", "6", dir.path()});
	EXPECT_EQ(undeclared.status, 1);
	// Comparing the whole text also shows that nothing else was written to standard error.
	EXPECT_EQ(undeclared.err, dir.path() + "/thread.vst: value -5 of type 6 is not declared in thread.vsc\n");

	// The three wrong command lines are no directory, a type that is not a number, and two
	// directories where one is required.
	EXPECT_EQ(runChecker({}).status, 2);
	EXPECT_EQ(runChecker({"-v", "x", dir.path()}).status, 2);
	EXPECT_EQ(runChecker({dir.path(), dir.path()}).status, 2);
}

} // namespace
