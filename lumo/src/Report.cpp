#include "Report.hpp"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace lumo {

namespace {

// Builds the whole line first and writes it with as few calls as possible,
// so that lines of concurrent threads do not interleave within a line.
void report(const char *level, const char *function, const char *format, va_list args)
{
	// Read before anything here can change it.
	const int savedErrno = errno;

	// Room for messages naming two full paths.
	char line[3 * 4096];
	size_t used = 0;
	auto append = [&](const char *text) {
		size_t length = strlen(text);
		if (length > sizeof(line) - 1 - used)
			length = sizeof(line) - 1 - used;
		memcpy(line + used, text, length);
		used += length;
	};

	append(level);
	append(": ");
	if (function != nullptr) {
		append(function);
		append(": ");
	}

	int written = vsnprintf(line + used, sizeof(line) - used, format, args);
	if (written > 0)
		used += ((size_t) written < sizeof(line) - used) ? (size_t) written : sizeof(line) - 1 - used;

	size_t formatLength = strlen(format);
	if (formatLength > 0 && format[formatLength - 1] == ':') {
		char buffer[256];
		append(" ");
		append(strerror_r(savedErrno, buffer, sizeof(buffer)));
	}

	char last = (used > 0) ? line[used - 1] : '\0';
	if (last != '\n' && last != '\r') {
		if (used == sizeof(line) - 1)
			used--;
		line[used++] = '\n';
	}

	size_t done = 0;
	while (done < used) {
		ssize_t n = write(STDERR_FILENO, line + done, used - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		done += (size_t) n;
	}
	errno = savedErrno;
}

} // namespace

void fatal(const char *function, const char *format, ...)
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

void warn(const char *function, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	report("WARN", function, format, args);
	va_end(args);
}

} // namespace lumo
