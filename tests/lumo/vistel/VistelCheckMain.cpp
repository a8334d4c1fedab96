// lumo-vistel-check [-v [TRACE:]TYPE]... TRACEDIR
//
// Checks every visualiser trace of TRACEDIR (VistelCheck.hpp); with -v, the
// body's non-zero values of TYPE (in every trace, or in TRACE only) must be
// declared values.  Prints one report line per trace on standard output and
// every problem on standard error.  Exit status 0 when everything passed, 1
// when a check failed, 2 for a wrong command line.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "VistelCheck.hpp"

namespace {

int usage(const char *program)
{
	fprintf(stderr, "usage: %s [-v [TRACE:]TYPE]... TRACEDIR\n", program);
	return 2;
}

bool parseType(const std::string &text, int64_t *type)
{
	if (text.empty())
		return false;
	char *end = nullptr;
	errno = 0;
	long long value = strtoll(text.c_str(), &end, 10);
	if (errno != 0 || *end != '\0')
		return false;
	*type = value;
	return true;
}

} // namespace

int main(int argc, char **argv)
{
	vistel::CheckOptions options;
	int option;
	while ((option = getopt(argc, argv, "v:h")) != -1) {
		if (option != 'v')
			return usage(argv[0]);
		std::string argument = optarg;
		std::string trace;
		size_t colon = argument.rfind(':');
		if (colon != std::string::npos) {
			trace = argument.substr(0, colon);
			argument = argument.substr(colon + 1);
		}
		int64_t type;
		if (!parseType(argument, &type))
			return usage(argv[0]);
		options.declaredValues.push_back({trace, type});
	}
	if (optind + 1 != argc)
		return usage(argv[0]);

	vistel::CheckResult result = vistel::checkTraceDir(argv[optind], options);
	for (const vistel::TraceReport &trace : result.traces)
		printf("%s\n", vistel::formatReport(trace).c_str());
	fputs(result.errorText().c_str(), stderr);
	return result.ok() ? 0 : 1;
}
