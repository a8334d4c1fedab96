#ifndef KORDO_LOADER_RESOLVERS_HPP
#define KORDO_LOADER_RESOLVERS_HPP

#include <atomic>

#include "Loader.hpp"

namespace kordo_loader {
	//! The address of name in the variant, else that of fallback (with a
	//! warning) when given and present; otherwise prints the loader's error
	//! and ends the process with status 1.  Opens the variant first when the
	//! loader's initialiser has not run yet.
	void *resolveSymbol(const char *name, const char *label, const char *fallback);

	//! The address of name in the variant, else localFallback, announced by
	//! a warning naming description when it is not null.
	void *resolveSymbolWithLocalFallback(const char *name, const char *label, void *localFallback, const char *description);

	//! Prints the loader's undefined-function error and ends the process.
	[[noreturn]] void failUndefined(const char *name, const char *label);

	//! The final-tasks fallback: never final, never serial.
	int signed_int_always_false();
}

#endif // KORDO_LOADER_RESOLVERS_HPP
