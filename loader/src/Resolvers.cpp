/*
 * Finds runtime functions by name in the variant the loader has opened and yields their addresses.
 * Both resolvers first take the shared handle, running the loader's initialiser if it is still
 * null, and then query it with dlsym. They differ on a miss: one tries a second name and then ends
 * the process, the other hands back an address supplied by the caller.
 */
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

#include "LoaderExports.h"
#include "Resolvers.hpp"

namespace kordo_loader {

static void *openVariant(const char *name)
{
	// Acquire pairs with the release store of the thread that opened it.
	void *handle = _kordo_lib_handle.load(std::memory_order_acquire);
	if (handle != nullptr)
		return handle;
	fprintf(stderr, "Kordo loader warning: attempt to resolve the address of %s before library initialization\n", name);
	_kordo_loader();
	handle = _kordo_lib_handle.load(std::memory_order_acquire);
	// The initialiser can return without having set a handle; no lookup is possible then.
	if (handle == nullptr)
		exit(1);
	return handle;
}

static void *lookUp(void *handle, const char *name)
{
	void *address = dlsym(handle, name);
	// Clears the error a failed dlsym leaves behind, so a later dlerror call does not report this
	// miss.
	dlerror();
	return address;
}

void failUndefined(const char *name, const char *label)
{
	fprintf(stderr, "Kordo loader error: %s runtime function %s is undefined in '%s'\n", label, name, kordo_get_runtime_path());
	exit(1);
}

void *resolveSymbol(const char *name, const char *label, const char *fallback)
{
	void *handle = openVariant(name);
	void *address = lookUp(handle, name);
	if (address == nullptr && fallback != nullptr) {
		address = lookUp(handle, fallback);
		if (address != nullptr) {
			fprintf(stderr, "Kordo loader warning: %s runtime function %s is undefined in '%s' falling back to function %s instead\n",
				label, name, kordo_get_runtime_path(), fallback);
		}
	}
	if (address == nullptr)
		failUndefined(name, label);
	return address;
}

void *resolveSymbolWithLocalFallback(const char *name, const char *label, void *localFallback, const char *description)
{
	void *handle = openVariant(name);
	void *address = lookUp(handle, name);
	if (address != nullptr)
		return address;
	// With a null localFallback the miss is silent and null is returned, so the caller must test
	// for it.
	if (localFallback != nullptr) {
		fprintf(stderr, "Kordo loader warning: %s runtime function %s is undefined in '%s' falling back to function %s instead\n",
			label, name, kordo_get_runtime_path(), description);
	}
	return localFallback;
}

int signed_int_always_false()
{
	return 0;
}

} // namespace kordo_loader
