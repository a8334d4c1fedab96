#ifndef KORDO_TESTS_LUMO_CHILD_HPP
#define KORDO_TESTS_LUMO_CHILD_HPP

#include <functional>
#include <string>
#include <utility>
#include <vector>

// liblumo keeps one process state per process and aborts on every refusal,
// so each scenario runs in a forked child.  GoogleTest assertions inside the
// child make it exit with 1.
struct ChildResult {
	bool exited = false;
	int exitCode = -1;
	bool aborted = false;
	// Everything the child wrote on standard error.
	std::string err;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs body in a child whose working directory is workDir (when not empty)
// and whose environment has the given variables set (an empty value unsets
// one).
ChildResult runInChild(const std::function<void()> &body, const std::string &workDir = "",
	const Environment &environment = {});

#endif // KORDO_TESTS_LUMO_CHILD_HPP
