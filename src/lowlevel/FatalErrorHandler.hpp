#ifndef KORDO_FATAL_ERROR_HANDLER_HPP
#define KORDO_FATAL_ERROR_HANDLER_HPP

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>

#include "SpinLock.hpp"

//! The runtime's one way to report a fatal error, a warning or an
//! informational line.
//!
//! Each report is one line built from the reason parts, written one after
//! another with the stream's default formatting and no separator.  The line
//! is formatted outside the lock and written in a single insertion under it,
//! so concurrent reporters never interleave within a line.  Errors and
//! warnings go to standard error under _errorLock; informational lines go to
//! standard output under _infoLock.  Both locks are constant-initialised, so
//! any thread may report from the library's static initialisation to exit.
//! The fatal forms release the lock and then abort, without the runtime's
//! shutdown and without exit handlers.
class FatalErrorHandler {
	static SpinLock _errorLock;
	static SpinLock _infoLock;

	static inline void write(SpinLock &lock, std::ostream &stream, const std::string &text)
	{
		lock.lock();
		stream << text;
		lock.unlock();
	}

	template <typename... TS>
	static inline std::string buildLine(const char *prefix, TS &&... reasonParts)
	{
		std::ostringstream oss;
		oss << prefix;
		emitReasonParts(oss, std::forward<TS>(reasonParts)...);
		oss << '\n';
		return oss.str();
	}

public:
	FatalErrorHandler() = delete;

	//! Writes the parts into the stream in order, with the stream's default
	//! formatting and no separator; with no parts it writes nothing.
	static inline void emitReasonParts(std::ostream &)
	{
	}

	template <typename T, typename... TS>
	static inline void emitReasonParts(std::ostream &stream, T &&firstReasonPart, TS &&... reasonParts)
	{
		stream << std::forward<T>(firstReasonPart);
		emitReasonParts(stream, std::forward<TS>(reasonParts)...);
	}

	//! Reports a failed system or thread call: rc is an error number, 0 meaning
	//! success.  Writes "Error: ", the system's text for rc and the parts, then
	//! aborts.  Callers begin their first part with a blank.
	template <typename... TS>
	static inline void handle(int rc, TS &&... reasonParts)
	{
		if (__builtin_expect(rc == 0, 1))
			return;

		char buffer[256];
		// The GNU strerror_r returns the text, which may or may not be in buffer.
		const char *systemText = strerror_r(rc, buffer, sizeof(buffer));
		std::ostringstream oss;
		oss << "Error: " << systemText;
		emitReasonParts(oss, std::forward<TS>(reasonParts)...);
		oss << '\n';
		write(_errorLock, std::cerr, oss.str());
		std::abort();
	}

	//! When the condition holds, writes "Error: " and the parts to standard
	//! error and aborts.
	template <typename... TS>
	static inline void failIf(bool failure, TS &&... reasonParts)
	{
		if (__builtin_expect(!failure, 1))
			return;

		write(_errorLock, std::cerr, buildLine("Error: ", std::forward<TS>(reasonParts)...));
		std::abort();
	}

	template <typename... TS>
	[[noreturn]] static inline void fail(TS &&... reasonParts)
	{
		failIf(true, std::forward<TS>(reasonParts)...);
		__builtin_unreachable();
	}

	//! When the condition holds, writes "Warning: " and the parts to standard
	//! error and returns.
	template <typename... TS>
	static inline void warnIf(bool condition, TS &&... reasonParts)
	{
		if (__builtin_expect(!condition, 1))
			return;

		write(_errorLock, std::cerr, buildLine("Warning: ", std::forward<TS>(reasonParts)...));
	}

	template <typename... TS>
	static inline void warn(TS &&... reasonParts)
	{
		warnIf(true, std::forward<TS>(reasonParts)...);
	}

	//! When the condition holds, writes the parts, without prefix, to standard
	//! output.  Nothing is flushed: the line appears when the stream is.
	template <typename... TS>
	static inline void printIf(bool condition, TS &&... reasonParts)
	{
		if (__builtin_expect(!condition, 1))
			return;

		write(_infoLock, std::cout, buildLine("", std::forward<TS>(reasonParts)...));
	}

	template <typename... TS>
	static inline void print(TS &&... reasonParts)
	{
		printIf(true, std::forward<TS>(reasonParts)...);
	}
};

#endif // KORDO_FATAL_ERROR_HANDLER_HPP
