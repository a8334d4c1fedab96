// The loader runs in a library initialiser, once per process: every case
// runs the helper program in a fresh process with its own environment and
// working directory, and checks its exit status and its output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

namespace {

struct Outcome {
	int status = -1;
	std::string out;
	std::string err;
};

std::string slurp(const std::string &path)
{
	std::ifstream file(path);
	std::ostringstream text;
	text << file.rdbuf();
	return text.str();
}

class Scratch {
	std::string _dir;

public:
	Scratch()
	{
		char pattern[] = "/tmp/kordo-loader-test-XXXXXX";
		_dir = mkdtemp(pattern);
	}
	~Scratch()
	{
		if (std::system(("rm -rf '" + _dir + "'").c_str()) != 0) {
		}
	}
	const std::string &dir() const { return _dir; }
	//! Writable by its owner only, whatever the umask: the loader refuses
	//! a configuration that others can change.
	std::string write(const std::string &name, const std::string &text, mode_t mode = 0644) const
	{
		std::string path = _dir + "/" + name;
		std::ofstream(path, std::ios::binary) << text;
		chmod(path.c_str(), mode);
		return path;
	}
};

struct ProbeRun {
	std::string flavour = "test";
	const char *config = nullptr;      // contents of the file KORDO_CONFIG names; null: unset
	const char *override = nullptr;    // KORDO_CONFIG_OVERRIDE; null: unset
	std::vector<std::pair<std::string, std::string>> env;
	const char *cwdFile = nullptr;     // contents of kordo.toml in the working directory; null: none
	std::vector<std::string> args;
};

// Runs the helper of one loader build.  The environment is the test's with
// every KORDO variable removed, plus the case's.  A helper that hangs ends by
// SIGALRM (status 142) after two minutes.
Outcome run(const ProbeRun &r, const Scratch &scratch, const std::string &cwd = "")
{
	std::string workdir = cwd.empty() ? scratch.dir() + "/cwd" : cwd;
	mkdir(workdir.c_str(), 0700);
	if (r.cwdFile != nullptr) {
		std::ofstream(workdir + "/kordo.toml") << r.cwdFile;
		chmod((workdir + "/kordo.toml").c_str(), 0644);
	}
	std::string configPath;
	if (r.config != nullptr)
		configPath = scratch.write("config.toml", r.config);
	const std::string program = std::string(LOADER_TEST_DIR) + "/loader-probe-" + r.flavour;
	const std::string outPath = scratch.dir() + "/stdout", errPath = scratch.dir() + "/stderr";

	pid_t child = fork();
	if (child == 0) {
		std::vector<std::string> names;
		for (char **entry = environ; *entry != nullptr; entry++) {
			if (strncmp(*entry, "KORDO", 5) == 0)
				names.emplace_back(*entry, strcspn(*entry, "="));
		}
		for (const std::string &name : names)
			unsetenv(name.c_str());
		if (r.config != nullptr)
			setenv("KORDO_CONFIG", configPath.c_str(), 1);
		if (r.override != nullptr)
			setenv("KORDO_CONFIG_OVERRIDE", r.override, 1);
		for (const auto &variable : r.env)
			setenv(variable.first.c_str(), variable.second.c_str(), 1);
		if (chdir(workdir.c_str()) != 0)
			_exit(126);
		int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		dup2(out, 1);
		dup2(err, 2);
		std::vector<char *> argv{const_cast<char *>(program.c_str())};
		for (const std::string &argument : r.args)
			argv.push_back(const_cast<char *>(argument.c_str()));
		argv.push_back(nullptr);
		// A pending alarm survives the exec.
		alarm(120);
		execv(program.c_str(), argv.data());
		_exit(127);
	}
	int status = 0;
	waitpid(child, &status, 0);
	Outcome outcome;
	outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	outcome.out = slurp(outPath);
	outcome.err = slurp(errPath);
	return outcome;
}

const std::string fakeDir = LOADER_FAKE_DIR;
const std::string good = "[version]\ndependencies = \"good\"\n[loader]\nlibrary_path = \"" + fakeDir + "\"\n";

// A configuration text that lives as long as the test program.
const char *withGood(const std::string &extra)
{
	static std::deque<std::string> texts;
	texts.push_back(good + extra);
	return texts.back().c_str();
}

struct Case {
	const char *name;
	ProbeRun run;
	int status;
	std::vector<std::string> errHas;
	std::vector<std::string> outHas;
	std::vector<std::string> errLacks;
};

void check(const Case &c)
{
	Scratch scratch;
	Outcome o = run(c.run, scratch);
	SCOPED_TRACE(std::string(c.name) + "\nstdout:\n" + o.out + "\nstderr:\n" + o.err);
	EXPECT_EQ(o.status, c.status);
	for (const std::string &text : c.errHas)
		EXPECT_NE(o.err.find(text), std::string::npos) << "stderr lacks: " << text;
	for (const std::string &text : c.outHas)
		EXPECT_NE(o.out.find(text), std::string::npos) << "stdout lacks: " << text;
	for (const std::string &text : c.errLacks)
		EXPECT_EQ(o.err.find(text), std::string::npos) << "stderr has: " << text;
}

const std::string loadFailed = "Error: Kordo loader failed to load the runtime library.\n";
const std::string goodLib = fakeDir + "/libkordo-optimized-good.so.0.0.0";

} // namespace

// Where the configuration comes from, and the loader's seven options.
TEST(LoaderConfiguration, FilesOptionsAndOverrides)
{
	const std::string library = "library_path=" + fakeDir;
	const std::vector<Case> cases = {
		{ "all defaults from a file without loader tables", { "test", "[cpumanager]\npolicy = \"default\"\n", "version.dependencies=good,loader.library_path=" LOADER_FAKE_DIR, {}, nullptr, { "config" } }, 0,
			{}, { "dependencies=good instrument=(null) library_path=" + fakeDir + " report_prefix=(null) debug=0 verbose=0 warn_envars=1" }, {} },
		{ "the file's seven options", { "test", "[version]\ndependencies = \"good\"\ninstrument = \"verbose\"\ndebug = true\n[loader]\nlibrary_path = \"" LOADER_FAKE_DIR "\"\nreport_prefix = \"#\"\nverbose = false\nwarn_envars = false\n", nullptr, {}, nullptr, { "config" } }, 0,
			{}, { "dependencies=good instrument=verbose library_path=" + fakeDir + " report_prefix=# debug=1 verbose=0 warn_envars=0" }, {} },
		{ "an empty text is absent", { "test", "[version]\ndependencies = \"good\"\n[loader]\nreport_prefix = ''\nlibrary_path = \"" LOADER_FAKE_DIR "\"\n", nullptr, {}, nullptr, { "config" } }, 0,
			{}, { "report_prefix=(null)" }, {} },
		{ "overrides win; last one counts; verbatim values with '='; odd items ignored", { "test", good.c_str(), "loader.report_prefix=a=b,,loader.warn_envars=false,noequals,=x,loader.verbose=, version.debug=true,loader.report_prefix=c=d,", {}, nullptr, { "config" } }, 0,
			{}, { "report_prefix=c=d debug=0 verbose=0 warn_envars=0" }, {} },
		{ "a string where a boolean belongs: status 1, no message", { "test", withGood("verbose = \"true\"\n"), nullptr, {}, nullptr, { "config" } }, 1,
			{}, {}, { "Error", "error" } },
		{ "a boolean where a string belongs: status 1", { "test", "[version]\ninstrument = true\n", nullptr, {}, nullptr, { "config" } }, 1, {}, {}, { "Error" } },
		{ "a bad override boolean", { "test", good.c_str(), "loader.verbose=TRUE", {}, nullptr, { "config" } }, 1,
			{ "Error: Bad value for loader.verbose override\n" }, {}, {} },
		{ "a syntax error", { "test", "[version\n", nullptr, {}, nullptr, { "config" } }, 1,
			{ "Error: Failed to parse config file: " }, {}, {} },
		{ "KORDO_CONFIG names a missing file, despite ./kordo.toml", { "test", nullptr, nullptr, { { "KORDO_CONFIG", "/no/such/file.toml" } }, good.c_str(), { "config" } }, 1,
			{ "Error: Failed to find the file specified in KORDO_CONFIG: No such file or directory\n" }, {}, {} },
		{ "KORDO_CONFIG set but empty", { "test", nullptr, nullptr, { { "KORDO_CONFIG", "" } }, good.c_str(), { "config" } }, 1,
			{ "Error: Failed to find the file specified in KORDO_CONFIG: " }, {}, {} },
		{ "KORDO_CONFIG too long", { "test", nullptr, nullptr, { { "KORDO_CONFIG", std::string(4096, 'x') } }, nullptr, { "config" } }, 1,
			{ "Error: Path specified in KORDO_CONFIG is too long.\n" }, {}, {} },
		{ "./kordo.toml when KORDO_CONFIG is unset", { "test", nullptr, nullptr, {}, good.c_str(), { "config" } }, 0,
			{}, { "dependencies=good", "/cwd/kordo.toml\n" }, {} },
		{ "the default file: no loader options, so the discrete default", { "test", nullptr, nullptr, {}, nullptr, { "config" } }, 1,
			{ loadFailed, "Please set or check the loader.library_path if the runtime is installed in a different location than the loader.\n" }, {}, {} },
		{ "no file anywhere", { "nodefault", nullptr, nullptr, {}, nullptr, { "config" } }, 1,
			{ "Error: Failed to find the Kordo config file.\n" }, {}, {} },
		{ "a default path that is too long", { "longdefault", nullptr, nullptr, {}, good.c_str(), { "config" } }, 1,
			{ "Error: The installation path for the default Kordo config file is too long.\n" }, {}, {} },
		{ "the verbose line, before the environment warning", { "test", withGood("verbose = true\n"), nullptr, { { "KORDOX", "1" } }, nullptr, { "config" } }, 0,
			{ "Kordo loader parsed configuration from file: ", "Warning: Irrelevant KORDO" }, {}, {} },
	};
	for (const Case &c : cases)
		check(c);
}

// An unreadable ./kordo.toml is passed over for the default file.
TEST(LoaderConfiguration, UnreadableWorkingDirectoryFile)
{
	if (geteuid() == 0)
		GTEST_SKIP() << "read permission does not bind the superuser";
	Scratch scratch;
	mkdir((scratch.dir() + "/cwd").c_str(), 0700);
	const std::string hidden = scratch.dir() + "/cwd/kordo.toml";
	std::ofstream(hidden) << "[version\n";
	chmod(hidden.c_str(), 0);
	Outcome o = run({ "test", nullptr, "version.dependencies=good,loader.library_path=" LOADER_FAKE_DIR, {}, nullptr, { "config" } }, scratch);
	EXPECT_EQ(o.status, 0) << o.err;
	EXPECT_NE(o.out.find("config_path=" LOADER_DATA_DIR "/kordo.toml\n"), std::string::npos) << o.out;
}

TEST(LoaderConfiguration, WorkingDirectoryTooLong)
{
	Scratch scratch;
	// A working directory that getcwd can return but whose "/kordo.toml"
	// would need 4096 characters or more.
	std::string deep = scratch.dir();
	const size_t target = 4090;
	while (deep.size() < target) {
		const size_t step = std::min<size_t>(200, target - deep.size() - 1);
		deep += "/" + std::string(std::max<size_t>(step, 1), 'd');
		ASSERT_EQ(mkdir(deep.c_str(), 0700), 0) << deep.size();
	}
	std::ofstream(scratch.dir() + "/unused");
	Outcome o = run({ "test", nullptr, "version.dependencies=good,loader.library_path=" LOADER_FAKE_DIR, {}, nullptr, { "config" } }, scratch, deep);
	EXPECT_NE(o.err.find("Warning: The current working path is too long, if there is a config file in the current directory it will not be used.\n"), std::string::npos) << o.err;
	EXPECT_NE(o.out.find("config_path=" LOADER_DATA_DIR "/kordo.toml\n"), std::string::npos) << o.out;
	EXPECT_EQ(o.status, 0);
}

// Files the loader's reader refuses before toml11 sees them: each once
// blocked, crashed or ran out of memory.  The message names the file.
TEST(LoaderConfiguration, RefusedFiles)
{
	Scratch scratch;
	const std::string fifo = scratch.dir() + "/fifo.toml";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	std::string big;
	while (big.size() <= (1u << 20))
		big += "# " + std::string(8000, 'x') + "\n";
	const std::string bigPath = scratch.write("big.toml", big);
	const std::string utf8 = scratch.write("utf8.toml", good + "report_prefix = '\xff'\n");
	std::string nested = good + "[cpumanager]\nsponge_cpus = ";
	for (int i = 0; i < 5000; i++)
		nested += "[\n";
	const std::string deep = scratch.write("deep.toml", nested);
	std::string inlineTables = "x = ";
	for (int i = 0; i < 1000; i++)
		inlineTables += "{a=";
	const std::string deepInline = scratch.write("deep-inline.toml", inlineTables + "\n");
	const std::string open = "Error: Failed to open config file for reading: ";
	const std::string parse = "Error: Failed to parse config file: ";
	const struct {
		const char *label;
		std::string path;   // KORDO_CONFIG; empty: a FIFO as ./kordo.toml
		std::string err;
	} cases[] = {
		{ "KORDO_CONFIG names a FIFO", fifo, open + fifo + ": not a regular file (a FIFO)\n" },
		{ "a FIFO as ./kordo.toml", "", open + scratch.dir() + "/cwd/kordo.toml: not a regular file (a FIFO)\n" },
		{ "a directory", scratch.dir(), open + scratch.dir() + ": Is a directory\n" },
		{ "/dev/zero", "/dev/zero", open + "/dev/zero: not a regular file (a character device)\n" },
		{ "over 1 MiB", bigPath, open + bigPath + ": larger than 1048576 bytes (1 MiB)\n" },
		{ "invalid UTF-8", utf8, parse + utf8 + ": invalid UTF-8 at line 5, column 18\n" },
		{ "arrays 5000 deep", deep, parse + deep + ": arrays and inline tables nested more than 32 deep (line 38)\n" },
		{ "inline tables 1000 deep", deepInline, parse + deepInline + ": arrays and inline tables nested more than 32 deep (line 1)\n" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.label);
		ProbeRun r{ "test", nullptr, nullptr, {}, nullptr, { "config" } };
		if (c.path.empty()) {
			mkdir((scratch.dir() + "/cwd").c_str(), 0700);
			ASSERT_EQ(mkfifo((scratch.dir() + "/cwd/kordo.toml").c_str(), 0600), 0);
		} else {
			r.env.push_back({ "KORDO_CONFIG", c.path });
		}
		Outcome o = run(r, scratch);
		EXPECT_EQ(o.status, 1) << o.err;
		EXPECT_EQ(o.err, c.err);
		EXPECT_EQ(o.out, "");
		if (c.path.empty())
			unlink((scratch.dir() + "/cwd/kordo.toml").c_str());
	}
}

// A "./kordo.toml" in a shared directory may name a library path, whose
// library the loader opens, running its constructors: a file or directory
// that another user can change is refused.
TEST(LoaderConfiguration, FilesOthersCanChange)
{
	const bool root = geteuid() == 0;
	const uid_t nobody = 65534;
	const struct {
		const char *label;
		mode_t file;
		mode_t directory;
		bool fileToNobody;
		bool directoryToNobody;
		const char *reason; // null: accepted; "%f" the file, "%d" its directory
	} cases[] = {
		{ "owner-only file", 0644, 0755, false, false, nullptr },
		{ "read-only file", 0444, 0700, false, false, nullptr },
		{ "group-writable file", 0664, 0755, false, false, "%f: it is writable by its group (mode 0664): another user could change the configuration" },
		{ "world-writable file", 0646, 0755, false, false, "%f: it is writable by every user (mode 0646): another user could change the configuration" },
		{ "file writable by all", 0666, 0755, false, false, "%f: it is writable by its group and by every user (mode 0666): another user could change the configuration" },
		{ "group-writable directory", 0644, 0775, false, false, "%f: its directory %d is writable by its group (mode 0775): another user could replace the file" },
		{ "world-writable directory", 0644, 0777, false, false, "%f: its directory %d is writable by its group and by every user (mode 0777): another user could replace the file" },
		{ "sticky shared directory", 0644, 01777, false, false, nullptr },
		{ "another user's file", 0644, 0755, true, false, "%f: it belongs to user 65534, neither this process's user (0) nor root: another user could change the configuration" },
		{ "another user's directory", 0644, 0755, false, true, "%f: its directory %d belongs to user 65534, neither this process's user (0) nor root: another user could replace the file" },
		{ "another user's file in a sticky directory", 0644, 01777, true, false, "%f: it belongs to user 65534, neither this process's user (0) nor root: another user could change the configuration" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.label);
		if ((c.fileToNobody || c.directoryToNobody) && !root)
			continue;
		Scratch scratch;
		const std::string cwd = scratch.dir() + "/shared";
		const std::string file = cwd + "/kordo.toml";
		mkdir(cwd.c_str(), 0700);
		std::ofstream(file) << good;
		chmod(file.c_str(), c.file);
		if (c.fileToNobody) {
			ASSERT_EQ(chown(file.c_str(), nobody, (gid_t) -1), 0);
		}
		if (c.directoryToNobody) {
			ASSERT_EQ(chown(cwd.c_str(), nobody, (gid_t) -1), 0);
		}
		chmod(cwd.c_str(), c.directory);
		Outcome o = run({ "test", nullptr, nullptr, {}, nullptr, { "config" } }, scratch, cwd);
		if (c.reason == nullptr) {
			EXPECT_EQ(o.status, 0) << o.err;
			EXPECT_NE(o.out.find("library_path=" + fakeDir), std::string::npos) << o.out;
			continue;
		}
		std::string reason = c.reason;
		reason.replace(reason.find("%f"), 2, file);
		const size_t mark = reason.find("%d");
		if (mark != std::string::npos)
			reason.replace(mark, 2, cwd);
		EXPECT_EQ(o.status, 1);
		EXPECT_EQ(o.err, "Error: Refusing the config file " + reason + "\n");
		EXPECT_EQ(o.out, "");
	}

	// The same holds for the file KORDO_CONFIG names.
	Scratch scratch;
	const std::string shared = scratch.write("config.toml", good, 0666);
	Outcome o = run({ "test", nullptr, nullptr, { { "KORDO_CONFIG", shared } }, nullptr, { "config" } }, scratch);
	EXPECT_EQ(o.status, 1);
	EXPECT_EQ(o.err, "Error: Refusing the config file " + shared
		+ ": it is writable by its group and by every user (mode 0666): another user could change the configuration\n");
}

// The environment warning.
TEST(LoaderConfiguration, EnvironmentWarning)
{
	const std::string header = "Warning: Irrelevant KORDO environment variables detected! The following variables are ignored:\n\t";
	const std::vector<Case> cases = {
		{ "exempt variables only", { "test", good.c_str(), "loader.verbose=false", { { "KORDO_HOME", "x" }, { "KORDO_JE_MALLOC_CONF", "x" } }, nullptr, { "config" } }, 0,
			{}, {}, { "Warning" } },
		{ "stray variables by name only, two blanks each", { "test", good.c_str(), nullptr, { { "KORDO_SCHEDULER", "fifo" }, { "KORDOFOO", "v" }, { "KORDO_HOMEX", "1" } }, nullptr, { "config" } }, 0,
			{ header, "KORDO_SCHEDULER  ", "KORDOFOO  ", "KORDO_HOMEX  ", "In this installation, the default configuration file is:\n\t" LOADER_DATA_DIR "/kordo.toml\n\n",
				"Note that you can disable this warning by setting the option 'loader.warn_envars' to false.\n\n" },
			{}, { "fifo", "KORDOFOO=v" } },
		{ "an override turns it off", { "test", withGood("warn_envars = true\n"), "loader.warn_envars=false", { { "KORDO_X", "1" } }, nullptr, { "config" } }, 0,
			{}, {}, { "Warning" } },
	};
	for (const Case &c : cases)
		check(c);
}

// Which file is opened, and the diagnosis when none is.
TEST(LoaderVariants, ChoiceOpeningAndDiagnosis)
{
	const std::vector<Case> cases = {
		{ "the chosen variant", { "test", good.c_str(), nullptr, {}, nullptr, { "runtime-path" } }, 0,
			{}, { "runtime_path=" + goodLib + " same=1" }, {} },
		{ "build kind and instrumentation in the name", { "test", good.c_str(), "version.debug=true,version.instrument=verbose,loader.verbose=true", {}, nullptr, { "runtime-path" } }, 0,
			{ "Kordo loader using 'debug' variant with 'good' dependencies and 'verbose' instrumentation.\n",
				"Kordo loader using library path from loader.library_path: " + fakeDir + "\n",
				"Kordo loader trying to load: " + fakeDir + "/libkordo-debug-good-verbose.so.0.0.0\n" },
			{ "libkordo-debug-good-verbose.so.0.0.0" }, {} },
		{ "explicit \"none\" has no instrumentation part", { "test", good.c_str(), "version.instrument=none", {}, nullptr, { "runtime-path" } }, 0,
			{}, { goodLib }, {} },
		{ "major so-version only: second try", { "test", good.c_str(), "version.dependencies=major,loader.verbose=true", {}, nullptr, { "runtime-path" } }, 0,
			{ "libkordo-optimized-major.so.0.0.0\nFailed: ", "Successfully loaded: " + fakeDir + "/libkordo-optimized-major.so.0\n" }, {}, {} },
		{ "beside the loader: the second place", { "test", good.c_str(), "version.dependencies=beside,loader.verbose=true", {}, nullptr, { "runtime-path" } }, 0,
			{ "Successfully loaded: " LOADER_TEST_DIR "/lib-test/libkordo-optimized-beside.so.0.0.0\n" }, {}, {} },
		{ "default words and the bare names first", { "test", "[loader]\nverbose = true\n", nullptr, {}, nullptr, { "config" } }, 1,
			{ "Kordo loader trying to load: libkordo-optimized-discrete.so.0.0.0\n", "Kordo loader trying to load: libkordo-optimized-discrete.so.0\n",
				"Kordo loader trying to load: " LOADER_TEST_DIR "/lib-test/libkordo-optimized-discrete.so.0.0.0\n", loadFailed,
				"Diagnosing the loader issue...\nChecking if the variant was not correct\n",
				"Checking for a mismatch between the linked version and the installed version\n" }, {}, {} },
		{ "disabled variant refused", { "test", good.c_str(), "version.dependencies=disabled", {}, nullptr, { "config" } }, 1,
			{ loadFailed, "This installation has disabled the 'optimized' variant with 'disabled' dependencies and 'none' instrumentation.\n" }, {}, {} },
		{ "so-version mismatch", { "test", good.c_str(), "version.dependencies=mismatch", {}, nullptr, { "config" } }, 1,
			{ loadFailed, "There is a mismatch between the installed runtime so version and the linked so version\n\tExpected so version: 0.0.0 or at least 0\n\tFound instead this so: " + fakeDir + "/libkordo-optimized-mismatch.so\n\tPlease recompile your application.\n" }, {}, {} },
		{ "chosen variant missing, default variant present", { "test", "[loader]\nlibrary_path = \"" LOADER_TEST_DIR "/fake-discrete\"\n", "version.dependencies=nosuch,version.instrument=lumo", {}, nullptr, { "config" } }, 1,
			{ "The 'optimized' runtime variant with 'nosuch' dependencies and 'lumo' instrumentation does not exist.\nPlease check that the version.dependencies and version.instrument configuration options are valid.\n" }, {}, {} },
		{ "dependencies hint", { "test", good.c_str(), "version.dependencies=nosuch", {}, nullptr, { "config" } }, 1,
			{ "Please check that the value of the version.dependencies configuration option is correct" }, {}, {} },
		{ "instrumentation hint", { "test", "[version]\ninstrument = \"nosuch\"\n", nullptr, {}, nullptr, { "config" } }, 1,
			{ "Please check that the value of the version.instrument configuration option is correct" }, {}, {} },
		{ "a variant word that could walk a path", { "test", good.c_str(), "version.dependencies=../fake/x", {}, nullptr, { "config" } }, 1,
			{ loadFailed, "Please check that the version.dependencies and version.instrument configuration options are valid.\n" }, {}, { "trying" } },
		{ "upper case is no variant word", { "test", good.c_str(), "version.instrument=Verbose", {}, nullptr, { "config" } }, 1,
			{ "configuration options are valid" }, {}, {} },
	};
	for (const Case &c : cases)
		check(c);
}

// The library path: the loader opens libraries only from a directory that no
// user but this process's and root can add one to.
TEST(LoaderVariants, LibraryDirectoryOthersCanWrite)
{
	const bool root = geteuid() == 0;
	const struct {
		const char *label;
		mode_t mode;
		bool toNobody;
		const char *reason; // null: the variant in it is opened
	} cases[] = {
		{ "owner-only", 0755, false, nullptr },
		{ "group-writable", 0775, false, "it is writable by its group (mode 0775): another user could put a runtime library there" },
		{ "world-writable", 0777, false, "it is writable by its group and by every user (mode 0777): another user could put a runtime library there" },
		{ "sticky and world-writable", 01777, false, "it is writable by its group and by every user (mode 1777): another user could put a runtime library there" },
		{ "another user's", 0755, true, "it belongs to user 65534, neither this process's user (0) nor root: another user could put a runtime library there" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.label);
		if (c.toNobody && !root)
			continue;
		Scratch scratch;
		const std::string lib = scratch.dir() + "/lib";
		mkdir(lib.c_str(), 0700);
		const std::string copy = "cp '" + goodLib + "' '" + lib + "/'";
		ASSERT_EQ(std::system(copy.c_str()), 0);
		if (c.toNobody) {
			ASSERT_EQ(chown(lib.c_str(), 65534, (gid_t) -1), 0);
		}
		chmod(lib.c_str(), c.mode);
		const std::string override = "version.dependencies=good,loader.verbose=true,loader.library_path=" + lib;
		Outcome o = run({ "test", "", override.c_str(), {}, nullptr, { "runtime-path" } }, scratch);
		if (c.reason == nullptr) {
			EXPECT_EQ(o.status, 0) << o.err;
			EXPECT_NE(o.out.find("runtime_path=" + lib + "/libkordo-optimized-good.so.0.0.0"), std::string::npos) << o.out;
			continue;
		}
		EXPECT_EQ(o.status, 1);
		EXPECT_NE(o.err.find(loadFailed + "Refusing the library path " + lib + " of loader.library_path: " + c.reason + "\n"), std::string::npos);
		EXPECT_EQ(o.err.find("trying to load"), std::string::npos) << "nothing may be opened";
	}

	// A library path that does not exist opens nothing: the loader goes on
	// beside itself, as before.
	Scratch scratch;
	Outcome o = run({ "test", good.c_str(), "version.dependencies=beside,loader.library_path=/no/such/directory", {}, nullptr, { "runtime-path" } }, scratch);
	EXPECT_EQ(o.status, 0) << o.err;
	EXPECT_NE(o.out.find("runtime_path=" LOADER_TEST_DIR "/lib-test/libkordo-optimized-beside.so.0.0.0"), std::string::npos) << o.out;
}

// Forwarding: arguments and results cross unchanged; missing functions.
TEST(LoaderStubs, ForwardingAndMissingFunctions)
{
	const std::string missing = "version.dependencies=missing";
	const std::string missingLib = fakeDir + "/libkordo-optimized-missing.so.0.0.0";
	const std::string fallback = "Kordo loader warning: commutative dependency runtime function kordo_register_commutative_depinfo is undefined in '" + missingLib + "' falling back to function kordo_register_readwrite_depinfo instead\n";
	const std::vector<Case> cases = {
		{ "arguments and results", { "test", good.c_str(), nullptr, {}, nullptr, { "assert", "readwrite", "elapsed", "loop", "final" } }, 0,
			{}, { "called kordo_config_assert(a == b)\n", "called kordo_register_readwrite_depinfo(0x10, 0x20, 48, 3)\n", "elapsed=1234.5678\n",
				"called kordo_create_loop(label, 1, 2, 3, 4, 5, 6, 7)\n", "final=7\nfinal=7\n" }, { "warning" } },
		{ "commutative falls back to readwrite, one warning in 1000 calls", { "test", good.c_str(), missing.c_str(), {}, nullptr, { "commutative", "weak-read" } }, 0,
			{ fallback, "weak dependency runtime function kordo_register_weak_read_depinfo is undefined in '" + missingLib + "' falling back to function kordo_register_read_depinfo instead\n" },
			{ "called kordo_register_readwrite_depinfo(0x10, 0x20, 48, 3)\n", "called kordo_register_read_depinfo\n" }, {} },
		{ "final tasks: always false", { "test", good.c_str(), missing.c_str(), {}, nullptr, { "final" } }, 0,
			{ "Kordo loader warning: final tasks runtime function kordo_in_final is undefined in '" + missingLib + "' falling back to function always false instead\n" },
			{ "final=0\nfinal=0\n" }, {} },
		{ "strict, no fallback", { "test", good.c_str(), missing.c_str(), {}, nullptr, { "assert", "taskwait", "final" } }, 1,
			{ "Kordo loader error: essential runtime function kordo_taskwait is undefined in '" + missingLib + "'\n" }, { "done assert\n" }, {} },
		{ "release and lint sections the variant lacks do nothing", { "test", good.c_str(), missing.c_str(), {}, nullptr, { "release2" } }, 0,
			{}, { "done release2\n" }, { "Kordo" } },
		{ "a section registration the variant lacks is an error", { "test", good.c_str(), missing.c_str(), {}, nullptr, { "region2" } }, 1,
			{ "Kordo loader error: multidimensional dependency runtime function kordo_register_region_read_depinfo2 is undefined in '" + missingLib + "'\n" }, {}, {} },
		{ "a library with none of the runtime's functions", { "test", good.c_str(), "version.dependencies=empty", {}, nullptr, { "assert" } }, 1,
			{ "Kordo loader error: essential runtime function kordo_config_assert is undefined in '", "kordo_preinit" }, {}, {} },
		{ "racing first calls", { "test", good.c_str(), nullptr, {}, nullptr, { "threads" } }, 0, {}, { "threads same=1" }, {} },
	};
	for (const Case &c : cases)
		check(c);

}

// Every listed function reaches the variant through its stub, and the loader
// exports those functions, its own objects and (outside the sanitizer builds)
// the process's malloc family, nothing else.
TEST(LoaderStubs, EveryFunctionAndTheExportedSet)
{
	std::vector<std::string> names;
	std::ifstream list(LOADER_API_NAMES);
	for (std::string name; std::getline(list, name);)
		names.push_back(name);
	ASSERT_FALSE(names.empty());

	Scratch scratch;
	Outcome o = run({ "test", good.c_str(), nullptr, {}, nullptr, { "every" } }, scratch);
	ASSERT_EQ(o.status, 0) << o.err;
	for (const std::string &name : names) {
		const bool own = name == "kordo_config_assert" || name == "kordo_register_readwrite_depinfo" || name == "kordo_create_loop"
			|| name == "kordo_get_predicted_elapsed_time" || name == "kordo_in_final";
		if (!own) {
			EXPECT_NE(o.out.find("called " + name + "\n"), std::string::npos) << name;
		}
	}

	const std::string command = "nm -D --defined-only '" LOADER_LIBRARY "' | awk '{print $3}' | sort > '" + scratch.dir() + "/exports'";
	ASSERT_EQ(std::system(command.c_str()), 0);
	std::vector<std::string> expected = names;
	for (const char *own : { "kordo_get_runtime_path", "_kordo_loader_force_external_libs_linking", "_config", "_kordo_config_path",
		"_kordo_default_config_path", "_kordo_error_text", "_kordo_exit_with_error" })
		expected.push_back(own);
#if LOADER_ALLOCATOR_EXPORTS
	for (const char *allocator : { "malloc", "calloc", "realloc", "free", "posix_memalign", "aligned_alloc", "memalign",
		"valloc", "pvalloc", "malloc_usable_size" })
		expected.push_back(allocator);
#endif
	std::sort(expected.begin(), expected.end());
	std::vector<std::string> exported;
	std::ifstream exports(scratch.dir() + "/exports");
	for (std::string name; std::getline(exports, name);)
		exported.push_back(name);
	std::sort(exported.begin(), exported.end());
	EXPECT_EQ(exported, expected);
}
