#ifndef KORDO_TESTS_LUMO_UTILS_TOOL_RUN_HPP
#define KORDO_TESTS_LUMO_UTILS_TOOL_RUN_HPP

// Runs a trace utility as its users do: a child process started with execve,
// its standard output and error read back whole.

#include <string>
#include <utility>
#include <vector>

struct ToolResult {
	bool exited = false;
	// The exit status, or the signal that ended the child.
	int status = -1;
	bool aborted = false;
	std::string out;
	std::string err;
};

// Variables to set in the child's environment; an empty value unsets one.
using ToolEnvironment = std::vector<std::pair<std::string, std::string>>;

ToolResult runTool(const std::string &program, const std::vector<std::string> &args,
	const ToolEnvironment &environment = {});

// The lines of text, without their newlines.
std::vector<std::string> linesOf(const std::string &text);
// Only those lines that contain part.
std::vector<std::string> linesWith(const std::string &text, const std::string &part);

#endif // KORDO_TESTS_LUMO_UTILS_TOOL_RUN_HPP
