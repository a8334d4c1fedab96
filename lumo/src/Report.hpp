#ifndef LUMO_REPORT_HPP
#define LUMO_REPORT_HPP

// The tracing tree's report line: "LEVEL: function: message", with the system
// error text appended after a blank when the message template ends in ':'.
// FATAL aborts; ERROR and WARN return.  A null function leaves its part out.

namespace lumo {

[[noreturn]] void fatal(const char *function, const char *format, ...)
	__attribute__((format(printf, 2, 3), cold));
void error(const char *function, const char *format, ...)
	__attribute__((format(printf, 2, 3), cold));
void warn(const char *function, const char *format, ...)
	__attribute__((format(printf, 2, 3), cold));

} // namespace lumo

#endif // LUMO_REPORT_HPP
