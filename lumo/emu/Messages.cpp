/*
 * Formats a message into one complete string, then hands it to the installed sink or, without one,
 * to standard error. The public functions gather their variable arguments and choose the level,
 * while report builds the line. The prefix, the debug flag and the sink are plain process-wide
 * variables, read anew for each message.
 */
#include "Messages.hpp"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace lumoemu {

const char *progname = nullptr;
int is_debug_enabled = 0;

namespace {

message_sink currentSink = nullptr;
void *currentContext = nullptr;

// write may take only part of the line, so the loop goes on from done. An interrupted call is
// retried; another error or a zero result drops the rest.
void writeAll(const char *line, size_t length)
{
	size_t done = 0;
	while (done < length) {
		ssize_t n = write(STDERR_FILENO, line + done, length - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		done += (size_t) n;
	}
}

void report(const char *level, const char *function, const char *format, va_list args)
{
	// Read before anything here can change it.
	const int savedErrno = errno;

	std::string line;
	if (progname != nullptr) {
		line += progname;
		line += ": ";
	}
	line += level;
	line += ": ";
	if (function != nullptr) {
		line += function;
		line += ": ";
	}

	// Measuring uses up a va_list, so it works on a copy and args stays fresh for the second pass.
	va_list measure;
	va_copy(measure, args);
	int length = vsnprintf(nullptr, 0, format, measure);
	va_end(measure);
	if (length > 0) {
		size_t start = line.size();
		// The extra byte holds the NUL that vsnprintf writes; the second resize cuts it off.
		line.resize(start + (size_t) length + 1);
		vsnprintf(&line[start], (size_t) length + 1, format, args);
		line.resize(start + (size_t) length);
	}

	// The format decides the ending, not the finished text: "%s" with the argument "a:" gets a
	// newline but no error text.
	size_t formatLength = strlen(format);
	char last = formatLength > 0 ? format[formatLength - 1] : '\0';
	if (last == ':') {
		char buffer[256];
		line += ' ';
		line += strerror_r(savedErrno, buffer, sizeof(buffer));
		line += '\n';
	} else if (formatLength > 0 && last != '\n' && last != '\r') {
		line += '\n';
	}

	if (currentSink != nullptr)
		currentSink(line.data(), line.size(), currentContext);
	else
		writeAll(line.data(), line.size());
	// Callers up the chain may end their own formats in ':' and still need the same errno.
	errno = savedErrno;
}

} // namespace

void set_message_sink(message_sink sink, void *context)
{
	currentSink = sink;
	currentContext = context;
}

void verr(const char *level, const char *function, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	report(level, function, format, args);
	va_end(args);
}

void vdie(const char *function, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	report("FATAL", function, format, args);
	va_end(args);
	abort();
}

void error(const char *function, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	report("ERROR", function, format, args);
	va_end(args);
}

void warning(const char *format, ...)
{
	va_list args;
	va_start(args, format);
	report("WARN", nullptr, format, args);
	va_end(args);
}

void info(const char *format, ...)
{
	va_list args;
	va_start(args, format);
	report("INFO", nullptr, format, args);
	va_end(args);
}

void debug(const char *function, const char *format, ...)
{
	if (!is_debug_enabled)
		return;
	va_list args;
	va_start(args, format);
	report("DEBUG", function, format, args);
	va_end(args);
}

} // namespace lumoemu
