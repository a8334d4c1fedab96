#ifndef KORDO_TESTS_LOADER_PROGRAM_RUN_HPP
#define KORDO_TESTS_LOADER_PROGRAM_RUN_HPP

// Runs a program of the build in a fresh process, in a scratch working
// directory, with an environment made of the case's variables only (plus
// PATH), and collects its exit status and both output streams.  Uses execve,
// so that under emulation the program runs through the emulator as well.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <thread>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace entry_test {

struct Outcome {
	//! The exit status, or 128 plus the signal that ended the process.
	int status = -1;
	//! The process was still running at the time limit and was killed.
	bool timedOut = false;
	std::string out;
	std::string err;
};

inline std::string slurp(const std::string &path)
{
	std::ifstream file(path);
	std::ostringstream text;
	text << file.rdbuf();
	return text.str();
}

inline std::vector<std::string> lines(const std::string &text)
{
	std::vector<std::string> result;
	std::istringstream stream(text);
	std::string line;
	while (std::getline(stream, line))
		result.push_back(line);
	return result;
}

class Scratch {
	std::string _dir;

public:
	Scratch()
	{
		char pattern[] = "/tmp/kordo-entry-test-XXXXXX";
		const char *made = mkdtemp(pattern);
		_dir = (made != nullptr) ? made : "/tmp";
	}
	~Scratch()
	{
		if (std::system(("rm -rf '" + _dir + "'").c_str()) != 0) {
		}
	}
	Scratch(const Scratch &) = delete;
	Scratch &operator=(const Scratch &) = delete;

	const std::string &dir() const { return _dir; }
};

//! The first count CPUs the test may use, for the scope: the runtime takes
//! the process's CPUs, and a child inherits them.  ok() says whether there
//! were that many.
class FirstCpus {
	cpu_set_t _saved;
	bool _ok = false;

public:
	explicit FirstCpus(int count)
	{
		if (sched_getaffinity(0, sizeof(_saved), &_saved) != 0)
			return;
		cpu_set_t first;
		CPU_ZERO(&first);
		int taken = 0;
		for (int c = 0; c < CPU_SETSIZE && taken < count; c++) {
			if (CPU_ISSET(c, &_saved)) {
				CPU_SET(c, &first);
				taken++;
			}
		}
		_ok = taken == count && sched_setaffinity(0, sizeof(first), &first) == 0;
	}
	~FirstCpus()
	{
		sched_setaffinity(0, sizeof(_saved), &_saved);
	}
	FirstCpus(const FirstCpus &) = delete;
	FirstCpus &operator=(const FirstCpus &) = delete;

	bool ok() const { return _ok; }
};

//! The PATH entry that run() adds to every environment.
inline std::string pathVariable()
{
	const char *path = getenv("PATH");
	return std::string("PATH=") + ((path != nullptr) ? path : "/usr/bin:/bin");
}

//! Runs program with args (argv[0] is the program's path) and exactly the
//! environment env in workdir, its output streams collected in files of
//! outputDir.  With a time limit, a process still running after
//! timeoutSeconds is killed, with everything it started (an emulator and
//! its launcher too), and reported timedOut.
inline Outcome runIn(const std::string &workdir, const std::string &outputDir, const std::string &program,
	const std::vector<std::string> &args, const std::vector<std::string> &env, unsigned timeoutSeconds = 0)
{
	const std::string outPath = outputDir + "/stdout", errPath = outputDir + "/stderr";

	std::vector<std::string> environment(env);
	environment.push_back(pathVariable());
	std::vector<char *> argv{const_cast<char *>(program.c_str())};
	for (const std::string &argument : args)
		argv.push_back(const_cast<char *>(argument.c_str()));
	argv.push_back(nullptr);
	std::vector<char *> envp;
	for (const std::string &variable : environment)
		envp.push_back(const_cast<char *>(variable.c_str()));
	envp.push_back(nullptr);

	pid_t child = fork();
	if (child == 0) {
		setpgid(0, 0);
		if (chdir(workdir.c_str()) != 0)
			_exit(126);
		int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		dup2(out, 1);
		dup2(err, 2);
		execve(program.c_str(), argv.data(), envp.data());
		_exit(127);
	}
	setpgid(child, child);
	int status = 0;
	Outcome outcome;
	if (timeoutSeconds == 0) {
		waitpid(child, &status, 0);
	} else {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
		while (waitpid(child, &status, WNOHANG) == 0) {
			if (std::chrono::steady_clock::now() >= deadline) {
				kill(-child, SIGKILL);
				waitpid(child, &status, 0);
				outcome.timedOut = true;
				break;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
	}
	outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	outcome.out = slurp(outPath);
	outcome.err = slurp(errPath);
	return outcome;
}

//! runIn in a new directory of scratch.
inline Outcome run(const std::string &program, const std::vector<std::string> &args,
	const std::vector<std::string> &env, const Scratch &scratch, unsigned timeoutSeconds = 0)
{
	const std::string workdir = scratch.dir() + "/cwd";
	mkdir(workdir.c_str(), 0700);
	return runIn(workdir, scratch.dir(), program, args, env, timeoutSeconds);
}

} // namespace entry_test

#endif // KORDO_TESTS_LOADER_PROGRAM_RUN_HPP
