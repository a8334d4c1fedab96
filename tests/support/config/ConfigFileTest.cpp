// The configuration file reader shared by the loader and the runtime: which
// files it reads, which it refuses and why, and which bytes it keeps from
// the TOML reader.
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/config/ConfigFile.hpp"

namespace {
	// Owns a directory under /tmp for one test. The paths it hands out are absolute, so they stay
	// valid when a test changes the working directory, and the contents go away with the object,
	// also when an ASSERT returns early.
	class Scratch {
		std::string _directory;

	public:
		Scratch()
		{
			char pattern[] = "/tmp/kordo-config-file-test-XXXXXX";
			_directory = mkdtemp(pattern);
		}

		~Scratch()
		{
			// Some tests leave directories without write permission, which would stop rm for an
			// ordinary user, so the owner's rights are restored first. The if merely consumes the
			// result: a failed clean-up does not fail the test.
			if (std::system(("chmod -R u+rwx '" + _directory + "'; rm -rf '" + _directory + "'").c_str()) != 0) {
			}
		}

		const std::string &directory() const
		{
			return _directory;
		}

		std::string write(const std::string &name, const std::string &text, mode_t mode = 0644) const
		{
			const std::string path = _directory + "/" + name;
			std::ofstream(path, std::ios::binary) << text;
			// The umask may have cut the mode the file was created with, and the permission checks
			// depend on the exact bits, so they are set explicitly.
			chmod(path.c_str(), mode);
			return path;
		}

		std::string makeDirectory(const std::string &name, mode_t mode) const
		{
			const std::string path = _directory + "/" + name;
			// mkdir applies the umask to its mode, so the wanted bits, such as 0777 or the sticky
			// bit, are left to the chmod that follows.
			mkdir(path.c_str(), 0700);
			chmod(path.c_str(), mode);
			return path;
		}
	};

	std::string repeat(const std::string &text, size_t times)
	{
		std::string result;
		for (size_t i = 0; i < times; i++)
			result += text;
		return result;
	}

	// Runs before main, when the contentsCases table is built. Binary mode keeps the bytes as they
	// are in the file.
	std::string slurp(const char *path)
	{
		std::ifstream file(path, std::ios::binary);
		std::ostringstream text;
		text << file.rdbuf();
		return text.str();
	}

	// A user id that is neither root's nor, in a test run by root, this process's. The expected
	// messages spell it out as 65534.
	const uid_t nobody = 65534;

	struct ReadResult {
		ConfigFile::Outcome outcome;
		std::string contents;
		std::string reason;
	};

	ReadResult readFile(const std::string &path)
	{
		ReadResult result;
		result.outcome = ConfigFile::read(path.c_str(), result.contents, result.reason);
		return result;
	}

	TEST(ConfigFileReadTest, RegularFilesAndLinksToThem)
	{
		Scratch scratch;
		const std::string text = "[scheduler]\npolicy = \"lifo\"\n";
		const std::string path = scratch.write("kordo.toml", text);
		ReadResult plain = readFile(path);
		EXPECT_EQ(plain.outcome, ConfigFile::accepted) << plain.reason;
		EXPECT_EQ(plain.contents, text);

		const std::string link = scratch.directory() + "/link.toml";
		ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
		ReadResult linked = readFile(link);
		EXPECT_EQ(linked.outcome, ConfigFile::accepted) << linked.reason;
		EXPECT_EQ(linked.contents, text);

		// Read-only and owner-only modes are fine.
		for (mode_t mode : {0400, 0600, 0444, 0755}) {
			chmod(path.c_str(), mode);
			EXPECT_EQ(readFile(path).outcome, ConfigFile::accepted) << std::oct << mode;
		}

		// A relative name is looked up from the working directory.
		char cwd[4096];
		ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
		ASSERT_EQ(chdir(scratch.directory().c_str()), 0);
		ReadResult relative = readFile("kordo.toml");
		// The working directory belongs to the whole process, so it is put back before the result
		// is looked at and before Scratch deletes the directory.
		ASSERT_EQ(chdir(cwd), 0);
		EXPECT_EQ(relative.outcome, ConfigFile::accepted) << relative.reason;
	}

	// What is not a regular file is refused without being opened: a FIFO
	// blocked for ever, a directory failed in the TOML reader, /dev/zero
	// was read until memory ran out.
	TEST(ConfigFileReadTest, NotARegularFile)
	{
		Scratch scratch;
		const std::string fifo = scratch.directory() + "/fifo";
		ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
		const std::string socketPath = scratch.directory() + "/socket";
		const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
		ASSERT_GE(listener, 0);
		sockaddr_un address = {};
		address.sun_family = AF_UNIX;
		// sun_path has a fixed size, so the copy stops one byte short of its end at the latest,
		// and the zeroed struct supplies the terminator.
		socketPath.copy(address.sun_path, sizeof(address.sun_path) - 1);
		// Binding creates the socket's entry in the file system, which is all the case needs:
		// nothing listens or connects.
		ASSERT_EQ(bind(listener, (sockaddr *) &address, sizeof(address)), 0);
		const std::string fifoLink = scratch.directory() + "/fifo-link.toml";
		ASSERT_EQ(symlink(fifo.c_str(), fifoLink.c_str()), 0);

		// The reason names the kind of file. fifoLink expects the same text as fifo, because the
		// type checked is that of the link's target.
		const struct {
			std::string path;
			std::string reason;
		} cases[] = {
			{scratch.directory() + "/missing.toml", "No such file or directory"},
			{scratch.directory(), "Is a directory"},
			{fifo, "not a regular file (a FIFO)"},
			{fifoLink, "not a regular file (a FIFO)"},
			{"/dev/zero", "not a regular file (a character device)"},
			{socketPath, "not a regular file (a socket)"},
		};
		for (const auto &c : cases) {
			ReadResult result = readFile(c.path);
			EXPECT_EQ(result.outcome, ConfigFile::unreadable) << c.path;
			EXPECT_EQ(result.reason, c.reason) << c.path;
		}
		close(listener);
	}

	TEST(ConfigFileReadTest, SizeLimit)
	{
		Scratch scratch;
		// Lines of comments up to the limit exactly, then one byte more.
		const std::string line = "#" + std::string(7998, 'x') + "\n";
		// Each line is 1 + 7998 + 1 = 8000 bytes, below the line limit of 8192, so only the total
		// size is tested. 1048576 / 8000 gives 131 whole lines, or 1048000 bytes; the last line
		// adds 575 # characters and a newline to reach the limit exactly.
		std::string text = repeat(line, ConfigFile::MaxBytes / line.size());
		text += std::string(ConfigFile::MaxBytes - text.size() - 1, '#') + "\n";
		ASSERT_EQ(text.size(), ConfigFile::MaxBytes);
		ReadResult limit = readFile(scratch.write("limit.toml", text));
		EXPECT_EQ(limit.outcome, ConfigFile::accepted) << limit.reason;
		EXPECT_EQ(limit.contents.size(), ConfigFile::MaxBytes);

		ReadResult over = readFile(scratch.write("over.toml", text + "\n"));
		EXPECT_EQ(over.outcome, ConfigFile::unreadable);
		EXPECT_EQ(over.reason, "larger than 1048576 bytes (1 MiB)");
	}

	TEST(ConfigFileReadTest, MalformedContentsAreNotReturnedAsRead)
	{
		Scratch scratch;
		// The text up to and including the opening quote takes 17 bytes on the second line, so the
		// bad byte is at column 18, counted from 1. The outcome is malformed and not unreadable,
		// since the file itself could be read.
		ReadResult result = readFile(scratch.write("utf8.toml", "[loader]\nreport_prefix = '\xff'\n"));
		EXPECT_EQ(result.outcome, ConfigFile::malformed);
		EXPECT_EQ(result.reason, "invalid UTF-8 at line 2, column 18");
	}

	// Another user who can write the file, or the directory that holds its
	// name, could make the loader open any library.
	TEST(ConfigFileReadTest, WritableByOthers)
	{
		Scratch scratch;
		// In each refused row only one side is at fault, the file or the directory, so the reason
		// shows which check answered. The setgid bit in 02777 changes nothing except the mode that
		// is printed.
		const struct {
			mode_t file;
			mode_t directory;
			const char *reason; // null: accepted; "%d" stands for the directory
		} cases[] = {
			{0664, 0755, "it is writable by its group (mode 0664): another user could change the configuration"},
			{0646, 0755, "it is writable by every user (mode 0646): another user could change the configuration"},
			{0666, 0755, "it is writable by its group and by every user (mode 0666): another user could change the configuration"},
			{0620, 0755, "it is writable by its group (mode 0620): another user could change the configuration"},
			{0644, 0775, "its directory %d is writable by its group (mode 0775): another user could replace the file"},
			{0644, 0777, "its directory %d is writable by its group and by every user (mode 0777): another user could replace the file"},
			{0644, 02777, "its directory %d is writable by its group and by every user (mode 2777): another user could replace the file"},
			// The sticky bit keeps others from removing or renaming what is ours.
			{0644, 01777, nullptr},
			{0644, 01775, nullptr},
			{0644, 0555, nullptr},
		};
		int index = 0;
		for (const auto &c : cases) {
			// A directory of its own for each case keeps the modes apart. It starts at 0755 so
			// that the file can be created before the final mode, which may be 0555, forbids it.
			const std::string directory = scratch.makeDirectory("d" + std::to_string(index++), 0755);
			const std::string path = directory + "/kordo.toml";
			std::ofstream(path) << "";
			chmod(path.c_str(), c.file);
			chmod(directory.c_str(), c.directory);
			ReadResult result = readFile(path);
			SCOPED_TRACE(std::to_string(c.file) + " in " + std::to_string(c.directory));
			if (c.reason == nullptr) {
				EXPECT_EQ(result.outcome, ConfigFile::accepted) << result.reason;
				continue;
			}
			std::string reason = c.reason;
			const size_t mark = reason.find("%d");
			if (mark != std::string::npos)
				reason.replace(mark, 2, directory);
			EXPECT_EQ(result.outcome, ConfigFile::untrusted);
			EXPECT_EQ(result.reason, reason);
		}
	}

	// A link from a safe directory into one that others can write leads to a
	// file that they can swap.
	TEST(ConfigFileReadTest, LinkIntoADirectoryOthersCanWrite)
	{
		Scratch scratch;
		const std::string shared = scratch.makeDirectory("shared", 0755);
		const std::string target = shared + "/real.toml";
		std::ofstream(target) << "";
		chmod(target.c_str(), 0644);
		chmod(shared.c_str(), 0777);
		// The link sits in the Scratch directory, which mkdtemp made with mode 0700, so the
		// refusal can come only from the directory of the target, and the reason names that one.
		const std::string link = scratch.directory() + "/kordo.toml";
		ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
		ReadResult result = readFile(link);
		EXPECT_EQ(result.outcome, ConfigFile::untrusted);
		EXPECT_EQ(result.reason, "its directory " + shared
			+ " is writable by its group and by every user (mode 0777): another user could replace the file");
	}

	TEST(ConfigFileReadTest, OwnedByAnotherUser)
	{
		if (geteuid() != 0)
			GTEST_SKIP() << "giving a file to another user needs root";
		Scratch scratch;
		const std::string own = scratch.makeDirectory("own", 0755);
		const std::string file = scratch.write("own/kordo.toml", "");
		// A group of -1 leaves the group as it is, so the owning user is the only change.
		ASSERT_EQ(chown(file.c_str(), nobody, (gid_t) -1), 0);
		ReadResult theirs = readFile(file);
		EXPECT_EQ(theirs.outcome, ConfigFile::untrusted);
		EXPECT_EQ(theirs.reason, "it belongs to user 65534, neither this process's user (0) nor root: another user could change the configuration");

		// Root's file in another user's directory: that user can replace it.
		ASSERT_EQ(chown(file.c_str(), 0, (gid_t) -1), 0);
		// The file is root's again by now, so the directory's owner is the only thing left to
		// object to.
		ASSERT_EQ(chown(own.c_str(), nobody, (gid_t) -1), 0);
		ReadResult theirDirectory = readFile(file);
		EXPECT_EQ(theirDirectory.outcome, ConfigFile::untrusted);
		EXPECT_EQ(theirDirectory.reason, "its directory " + own
			+ " belongs to user 65534, neither this process's user (0) nor root: another user could replace the file");

		// The group owning the file does not matter while it cannot write.
		ASSERT_EQ(chown(own.c_str(), 0, (gid_t) -1), 0);
		// The file still has mode 0644: group 54321 may read it but not write it.
		ASSERT_EQ(chown(file.c_str(), 0, 54321), 0);
		EXPECT_EQ(readFile(file).outcome, ConfigFile::accepted);
	}

	TEST(ConfigFileLibraryDirectoryTest, OnlyDirectoriesNobodyElseCanWrite)
	{
		Scratch scratch;
		const struct {
			mode_t mode;
			const char *reason; // null: accepted
		} cases[] = {
			{0755, nullptr},
			{0700, nullptr},
			{0775, "it is writable by its group (mode 0775): another user could put a runtime library there"},
			{0757, "it is writable by every user (mode 0757): another user could put a runtime library there"},
			// A new library needs no one's else entry: the sticky bit does not help.
			{01777, "it is writable by its group and by every user (mode 1777): another user could put a runtime library there"},
		};
		int index = 0;
		for (const auto &c : cases) {
			const std::string directory = scratch.makeDirectory("lib" + std::to_string(index++), c.mode);
			std::string reason;
			const bool accepted = ConfigFile::checkLibraryDirectory(directory.c_str(), reason);
			EXPECT_EQ(accepted, c.reason == nullptr) << std::oct << c.mode;
			if (c.reason != nullptr) {
				EXPECT_EQ(reason, c.reason);
			}
		}
		// Nothing is opened from a directory that is not there.
		std::string reason;
		EXPECT_TRUE(ConfigFile::checkLibraryDirectory((scratch.directory() + "/missing").c_str(), reason));

		// Giving a directory away needs root, so this part is left out for other users without
		// marking the whole test as skipped; the mode cases above have already run.
		if (geteuid() == 0) {
			const std::string theirs = scratch.makeDirectory("theirs", 0755);
			ASSERT_EQ(chown(theirs.c_str(), nobody, (gid_t) -1), 0);
			EXPECT_FALSE(ConfigFile::checkLibraryDirectory(theirs.c_str(), reason));
			EXPECT_EQ(reason, "it belongs to user 65534, neither this process's user (0) nor root: another user could put a runtime library there");
		}
	}

	// One text for checkContents with the exact reason expected. The label becomes the end of the
	// test's name, where GoogleTest takes only letters, digits and underscores, and it must not
	// repeat.
	struct ContentsCase {
		const char *label;
		std::string text;
		const char *reason; // null: accepted
	};

	// GoogleTest uses this to print a parameter. Showing the label alone keeps texts of up to a
	// megabyte out of the output.
	std::ostream &operator<<(std::ostream &stream, const ContentsCase &c)
	{
		return stream << c.label;
	}

	class ConfigFileContentsTest : public testing::TestWithParam<ContentsCase> {
	};

	TEST_P(ConfigFileContentsTest, Checked)
	{
		const ContentsCase &c = GetParam();
		std::string reason;
		const bool accepted = ConfigFile::checkContents(c.text, reason);
		if (c.reason == nullptr) {
			EXPECT_TRUE(accepted) << reason;
		} else {
			EXPECT_FALSE(accepted);
			EXPECT_EQ(reason, c.reason);
		}
	}

	// nestedArrays(2) is a = [[]]. A depth of 33 is one past the limit of 32. Since each text
	// closes what it opens, repeating nestedArrays(20) twenty times in ClosedArraysDoNotAddUp
	// never gets deeper than 20.
	std::string nestedArrays(size_t depth)
	{
		return "a = " + repeat("[", depth) + repeat("]", depth) + "\n";
	}

	// nestedInlineTables(2) is a = {b = {b = 1}}. An inline table is a level just as an array is,
	// so the 17 pairs of [{ in MixedNesting make 34 levels and pass the limit of 32.
	std::string nestedInlineTables(size_t depth)
	{
		return "a = " + repeat("{b = ", depth) + "1" + repeat("}", depth) + "\n";
	}

	// dottedKey(3) is k0.k1.k2. The first part is written ahead of the loop so that dots stand
	// only between parts. KeyPartsWithBlanksAndQuotes puts three parts of its own ahead of 29 from
	// here, 32 together, as the dots inside quotes separate nothing.
	std::string dottedKey(size_t parts)
	{
		std::string key = "k0";
		for (size_t i = 1; i < parts; i++)
			key += ".k" + std::to_string(i);
		return key;
	}

	// inlineTable(2) is a = {k0 = 1, k1 = 1}. The keys differ, so the text remains valid TOML and
	// only the number of entries can be at fault.
	std::string inlineTable(size_t entries)
	{
		std::string table = "a = {";
		for (size_t i = 0; i < entries; i++)
			table += (i == 0 ? "k" : ", k") + std::to_string(i) + " = 1";
		return table + "}\n";
	}

	// "a = [" and items one a line: the key part and the array count too.
	std::string longArray(size_t items)
	{
		return "a = [\n" + repeat("1,\n", items - 1) + "1]\n";
	}

	const ContentsCase contentsCases[] = {
		{"Empty", "", nullptr},
		{"TheInstalledDefaultFile", slurp(KORDO_DEFAULT_CONFIG), nullptr},
		{"ValidMultiByteUtf8", "a = \"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf\"\n", nullptr},
		{"InvalidByteInLiteralString", "a = '\xff'\n", "invalid UTF-8 at line 1, column 6"},
		{"LoneContinuationByte", "# \x80\n", "invalid UTF-8 at line 1, column 3"},
		{"OverlongTwoBytes", "a = \"\xc0\x80\"\n", "invalid UTF-8 at line 1, column 6"},
		{"OverlongThreeBytes", "a = \"\xe0\x80\xaf\"\n", "invalid UTF-8 at line 1, column 6"},
		{"Surrogate", "\n\na = \"\xed\xa0\x80\"\n", "invalid UTF-8 at line 3, column 6"},
		{"AboveTheLastCodePoint", "a = \"\xf4\x90\x80\x80\"\n", "invalid UTF-8 at line 1, column 6"},
		{"TruncatedAtTheEnd", "a = 1 # \xe2\x82", "invalid UTF-8 at line 1, column 9"},
		{"TruncatedBeforeALineEnd", "# \xe2\x82\nb = 1\n", "invalid UTF-8 at line 1, column 3"},
		{"LineAtTheLimit", "# " + std::string(ConfigFile::MaxLineBytes - 2, 'x') + "\n", nullptr},
		{"LineWithCarriageReturnAtTheLimit", "# " + std::string(ConfigFile::MaxLineBytes - 3, 'x') + "\r\n", nullptr},
		{"LineOverTheLimit", "a = 1\n# " + std::string(ConfigFile::MaxLineBytes - 1, 'x') + "\n", "line 2 is longer than 8192 bytes"},
		{"LastLineOverTheLimit", "# " + std::string(ConfigFile::MaxLineBytes - 1, 'x'), "line 1 is longer than 8192 bytes"},
		{"OverTheSizeLimit", std::string(ConfigFile::MaxBytes + 1, '\n'), "larger than 1048576 bytes (1 MiB)"},
		{"ArraysAtTheNestingLimit", nestedArrays(ConfigFile::MaxNesting), nullptr},
		{"ArraysPastTheNestingLimit", nestedArrays(ConfigFile::MaxNesting + 1), "arrays and inline tables nested more than 32 deep (line 1)"},
		{"InlineTablesAtTheNestingLimit", nestedInlineTables(ConfigFile::MaxNesting), nullptr},
		{"InlineTablesPastTheNestingLimit", nestedInlineTables(ConfigFile::MaxNesting + 1), "arrays and inline tables nested more than 32 deep (line 1)"},
		{"NestingAcrossLines", "x = 1\na = " + repeat("[\n", 40), "arrays and inline tables nested more than 32 deep (line 34)"},
		{"MixedNesting", "a = " + repeat("[{b = ", 17) + "1" + repeat("}]", 17) + "\n", "arrays and inline tables nested more than 32 deep (line 1)"},
		{"ClosedArraysDoNotAddUp", repeat(nestedArrays(20), 20), nullptr},
		{"BracketsInStringsAndComments", "a = \"" + repeat("[", 40) + "\" # " + repeat("{", 40) + "\nb = '" + repeat("[", 40) + "'\n"
			"c = \"\"\"\n" + repeat("[", 40) + "\n\"\"\"\nd = '''" + repeat("{", 40) + "'''\n", nullptr},
		{"EscapedQuoteKeepsTheStringOpen", "a = [\"\\\"" + repeat("[", 40) + "\"]\n", nullptr},
		{"EscapedQuotesInMultiLineString", "a = \"\"\"\\\"\"\"" + repeat("[", 40) + "\"\"\"\n", nullptr},
		// The reader ends a multi-line string at the first run of three
		// quotes and takes up to two more: what follows is parsed again.
		{"QuotesAfterTheMultiLineDelimiter", "a = [\"\"\"x\"\"\"\"\", " + repeat("[", 40) + repeat("]", 41) + "\n",
			"arrays and inline tables nested more than 32 deep (line 1)"},
		{"BackslashEndsNoLiteralString", "a = ['\\', " + repeat("[", 40) + repeat("]", 41) + "\n",
			"arrays and inline tables nested more than 32 deep (line 1)"},
		{"BasicStringEndsWithItsLine", "a = \"open\nb = " + repeat("[", 40) + "\n",
			"arrays and inline tables nested more than 32 deep (line 2)"},
		{"KeyAtThePartsLimit", dottedKey(ConfigFile::MaxKeyParts) + " = 1\n", nullptr},
		{"KeyPastThePartsLimit", "a = 1\n" + dottedKey(ConfigFile::MaxKeyParts + 1) + " = 1\n",
			"a key or table header of more than 32 dotted parts (line 2)"},
		{"KeyPartsWithBlanksAndQuotes", "a . \"b.c\" . 'd.e' . " + dottedKey(ConfigFile::MaxKeyParts - 3) + " = 1\n", nullptr},
		{"QuotedDotsAreOnePart", "\"" + dottedKey(100) + "\" = 1\n", nullptr},
		{"HeaderAtThePartsLimit", "[" + dottedKey(ConfigFile::MaxKeyParts) + "]\n", nullptr},
		{"HeaderPastThePartsLimit", "[" + dottedKey(ConfigFile::MaxKeyParts + 1) + "]\n",
			"a key or table header of more than 32 dotted parts (line 1)"},
		{"ArrayOfTablesHeaderPastThePartsLimit", "[[" + dottedKey(ConfigFile::MaxKeyParts + 1) + "]]\n",
			"a key or table header of more than 32 dotted parts (line 1)"},
		{"KeyInInlineTablePastThePartsLimit", "a = {" + dottedKey(ConfigFile::MaxKeyParts + 1) + " = 1}\n",
			"a key or table header of more than 32 dotted parts (line 1)"},
		{"DotsInValuesAreNoParts", "a = [" + repeat("1.5, ", 40) + "1979-05-27T07:32:00.999]\n", nullptr},
		{"ItemsAtTheLimit", longArray(ConfigFile::MaxItems - 1), nullptr},
		{"ItemsPastTheLimit", longArray(ConfigFile::MaxItems), "more than 10000 keys and values (each part of a dotted key counts) (line 10000)"},
		{"KeysPastTheLimit", repeat("k.k = 1\n", ConfigFile::MaxItems / 2) + "x = 1\n",
			"more than 10000 keys and values (each part of a dotted key counts) (line 5001)"},
		{"InlineTableAtTheEntriesLimit", inlineTable(ConfigFile::MaxInlineTableEntries), nullptr},
		{"InlineTablePastTheEntriesLimit", inlineTable(ConfigFile::MaxInlineTableEntries + 1),
			"an inline table of more than 256 entries (line 1)"},
		{"ArraysHaveNoEntriesLimit", "a = [" + repeat("1, ", 1000) + "1]\n", nullptr},
		{"EmptyInlineTables", "a = [" + repeat("{}, ", 300) + "{ }]\n", nullptr},
	};

	std::string contentsCaseName(const testing::TestParamInfo<ContentsCase> &info)
	{
		return info.param.label;
	}

	// Each row becomes a test of its own, such as Limits/ConfigFileContentsTest.Checked/Empty, so
	// one failing text does not hide the others and can be run alone by name.
	INSTANTIATE_TEST_SUITE_P(Limits, ConfigFileContentsTest, testing::ValuesIn(contentsCases), contentsCaseName);
}
