#ifndef KORDO_TESTS_PROBE_RUNNER_HPP
#define KORDO_TESTS_PROBE_RUNNER_HPP

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

//! Runs a helper program in a fresh process with a chosen configuration file
//! (KORDO_CONFIG) and override (KORDO_CONFIG_OVERRIDE), and collects its
//! standard output, standard error and how it ended.  A helper that hangs is
//! ended by SIGALRM after timeoutSeconds.
struct ProbeResult {
	std::string out;
	std::string err;
	bool exited;
	int status; // exit status, or the terminating signal
};

class ProbeRunner {
	std::string _directory;
	int _files = 0;

public:
	static constexpr unsigned int timeoutSeconds = 120;

private:

	static std::string slurp(const std::string &path)
	{
		std::ifstream file(path);
		std::ostringstream text;
		text << file.rdbuf();
		return text.str();
	}

public:
	ProbeRunner()
	{
		char pattern[] = "/tmp/kordo-config-test-XXXXXX";
		_directory = mkdtemp(pattern);
	}

	~ProbeRunner()
	{
		std::string command = "rm -rf '" + _directory + "'";
		if (std::system(command.c_str()) != 0) {
		}
	}

	const std::string &directory() const
	{
		return _directory;
	}

	//! A new file in the scratch directory holding the text, writable by
	//! its owner only (whatever the umask), as the reader demands.
	std::string writeFile(const std::string &text)
	{
		std::string path = _directory + "/config" + std::to_string(_files++) + ".toml";
		std::ofstream(path) << text;
		chmod(path.c_str(), 0644);
		return path;
	}

	//! configPath: the value of KORDO_CONFIG, or null to leave it unset;
	//! override: the value of KORDO_CONFIG_OVERRIDE, or null to leave it unset.
	ProbeResult run(const std::string &program, const char *configPath, const char *override, const std::vector<std::string> &arguments)
	{
		const std::string outPath = _directory + "/stdout";
		const std::string errPath = _directory + "/stderr";
		pid_t child = fork();
		if (child == 0) {
			if (configPath != nullptr)
				setenv("KORDO_CONFIG", configPath, 1);
			else
				unsetenv("KORDO_CONFIG");
			if (override != nullptr)
				setenv("KORDO_CONFIG_OVERRIDE", override, 1);
			else
				unsetenv("KORDO_CONFIG_OVERRIDE");
			int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
			int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
			dup2(out, 1);
			dup2(err, 2);
			std::vector<char *> argv;
			argv.push_back(const_cast<char *>(program.c_str()));
			for (const std::string &argument : arguments)
				argv.push_back(const_cast<char *>(argument.c_str()));
			argv.push_back(nullptr);
			// A pending alarm survives the exec.
			alarm(timeoutSeconds);
			execv(program.c_str(), argv.data());
			_exit(127);
		}

		int status = 0;
		waitpid(child, &status, 0);
		ProbeResult result;
		result.out = slurp(outPath);
		result.err = slurp(errPath);
		result.exited = WIFEXITED(status);
		result.status = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
		return result;
	}
};

#endif // KORDO_TESTS_PROBE_RUNNER_HPP
