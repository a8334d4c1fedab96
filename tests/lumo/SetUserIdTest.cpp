// A set-user-id program runs with its owner's rights for whoever starts it.
// The library read LUMO_TRACEDIR and LUMO_TMPDIR with plain getenv, so that
// caller chose where the program wrote; now it reads them with
// secure_getenv, and such a program traces where it would with neither
// variable set: below "lumo" in its working directory.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lumo/support/TempDir.hpp"

namespace fs = std::filesystem;

namespace {

// An owner the program can be given that is neither root nor the caller.
constexpr uid_t nobody = 65534;

struct ProgramRun {
	int status = -1;
	std::string out;
};

ProgramRun runProgram(const std::string &program, const std::string &workDir, const std::string &traceDir,
	const std::string &tmpDir)
{
	int pipeEnds[2];
	if (pipe(pipeEnds) != 0)
		return {};
	pid_t pid = fork();
	if (pid == 0) {
		dup2(pipeEnds[1], STDOUT_FILENO);
		close(pipeEnds[0]);
		close(pipeEnds[1]);
		if (chdir(workDir.c_str()) != 0)
			_exit(3);
		setenv("LUMO_TRACEDIR", traceDir.c_str(), 1);
		setenv("LUMO_TMPDIR", tmpDir.c_str(), 1);
		execl(program.c_str(), program.c_str(), (char *) nullptr);
		_exit(4);
	}
	close(pipeEnds[1]);
	ProgramRun run;
	char chunk[256];
	ssize_t n;
	while ((n = read(pipeEnds[0], chunk, sizeof(chunk))) > 0)
		run.out.append(chunk, (size_t) n);
	close(pipeEnds[0]);
	waitpid(pid, &run.status, 0);
	return run;
}

uid_t ownerOf(const std::string &path)
{
	struct stat status;
	return lstat(path.c_str(), &status) == 0 ? status.st_uid : (uid_t) -1;
}

TEST(LumoSetUserId, TraceDirectoryVariablesAreIgnored)
{
#ifdef KORDO_TESTS_EMULATED
	GTEST_SKIP() << "the emulator does not run a program set-user-id";
#endif
	if (geteuid() != 0)
		GTEST_SKIP() << "installing a program set-user-id to another user needs root";
	TempDir dir;
	struct statvfs mount;
	ASSERT_EQ(statvfs(dir.path().c_str(), &mount), 0);
	if (mount.f_flag & ST_NOSUID)
		GTEST_SKIP() << dir.path() << " is on a file system mounted nosuid";

	// Everything the program could be told to use is open to it, so that
	// only the library's choice keeps it out.
	ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
	for (const char *name : {"work", "chosen", "chosenTmp"}) {
		ASSERT_TRUE(fs::create_directory(dir / name));
		ASSERT_EQ(chmod((dir / name).c_str(), 0777), 0);
	}
	std::string program = dir / "program";
	fs::copy_file(LUMO_SETUID_PROGRAM, program);
	ASSERT_EQ(chown(program.c_str(), nobody, nobody), 0) << strerror(errno);
	ASSERT_EQ(chmod(program.c_str(), 04755), 0);

	ProgramRun run = runProgram(program, dir / "work", dir / "chosen", dir / "chosenTmp");
	ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
	int pid = std::stoi(run.out);
	EXPECT_TRUE(fs::is_empty(dir / "chosen"));
	EXPECT_TRUE(fs::is_empty(dir / "chosenTmp"));
	std::string thread = dir / ("work/lumo/loom.suid/proc." + std::to_string(pid) + "//thread." + std::to_string(pid));
	EXPECT_TRUE(fs::is_regular_file(thread + "/stream.obs"));
	EXPECT_TRUE(fs::is_regular_file(thread + "/stream.json"));
	// Written with the owner's rights: the program did run set-user-id.
	EXPECT_EQ(ownerOf(thread + "/stream.obs"), nobody);

	// Without the bit the same program goes where it is told, and removes
	// the emptied temporary directory at its end.
	ASSERT_EQ(chmod(program.c_str(), 0755), 0);
	run = runProgram(program, dir / "work", dir / "chosen", dir / "chosenTmp");
	ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
	pid = std::stoi(run.out);
	EXPECT_TRUE(fs::is_regular_file(dir / ("chosen/loom.suid/proc." + std::to_string(pid) + "/thread."
		+ std::to_string(pid) + "/stream.obs")));
	EXPECT_FALSE(fs::exists(dir / "chosenTmp"));
}

} // namespace
