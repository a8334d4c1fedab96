#ifndef LUMO_EMU_MESSAGES_HPP
#define LUMO_EMU_MESSAGES_HPP

// Messages of the emulator and the trace utilities, one line each on
// standard error:
//
//   [progname: ]LEVEL: [function: ]text
//
// A format ending in ':' is followed by a blank, the system's error text for
// the errno at the call and a newline; one ending in neither ':', '\n' nor
// '\r' gets a newline; an empty format adds nothing.  A failing operation
// prints its own line and every caller up the chain one more, so a failure
// reads as a chain of lines from the innermost call outwards.
//
// Single-threaded, like the programs that use it.

#include <cstddef>

namespace lumoemu {

// Printed first in every line when not null ("lumoemu", "lumodump", ...).
extern const char *progname;
// DEBUG lines are produced only when non-zero (option -d).
extern int is_debug_enabled;

// Formats one message of the given level; function may be null.
void verr(const char *level, const char *function, const char *format, ...)
	__attribute__((format(printf, 3, 4)));
// A FATAL message (internal inconsistency); ends the process with abort.
[[noreturn]] void vdie(const char *function, const char *format, ...)
	__attribute__((format(printf, 2, 3), cold));

void error(const char *function, const char *format, ...)
	__attribute__((format(printf, 2, 3), cold));
void warning(const char *format, ...) __attribute__((format(printf, 1, 2)));
void info(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Does nothing (and formats nothing) unless is_debug_enabled is set.
void debug(const char *function, const char *format, ...)
	__attribute__((format(printf, 2, 3)));

// Where finished lines go: standard error by default.  Tests install a sink
// to read the chain of messages back; a null sink restores the default.
using message_sink = void (*)(const char *line, size_t length, void *context);
void set_message_sink(message_sink sink, void *context);

} // namespace lumoemu

#endif // LUMO_EMU_MESSAGES_HPP
