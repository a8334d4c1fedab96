// Variant choice, opening and diagnosis: the loader library's initialiser.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

#include <kordo_je.h>

#include "ConfigFile.hpp"
#include "Loader.hpp"
#include "LoaderExports.h"

// Finds a runtime variant library, opens it and keeps its handle here for the rest of the loader.
// The constructor calls _kordo_loader, which reads the configuration, turns it into three variant
// words, and tries file names built from them, first under loader.library_path and then in the
// loader's own directory. Opening stores the handle, and a marker symbol in the opened library can
// still reject it. When no name opens, a diagnosis probes other names just to choose an error
// message, and start-up fails. kordo_get_runtime_path takes the same route on demand if no variant
// is open yet.
std::atomic<void *> _kordo_lib_handle{nullptr};

namespace {
	// Shared scratch buffers: each call that builds a name overwrites the previous one, and
	// openOne reads _lib_name, so a name must be opened before the next is built.
	constexpr size_t nameSize = 8192;
	char _lib_name_aux[nameSize];
	char _lib_name[nameSize];

	// Suffixes of the library file names, tried from the more specific to the less specific.
	const char *const fullSoVersion = "0.0.0";
	const char *const majorSoVersion = "0";
	const char *const failureText = "Kordo loader failed to load the runtime library.";

	// Borrowed pointers to literals or to texts of _config, which must not be freed while the
	// words are in use.
	struct VariantWords {
		const char *optimization;
		const char *dependencies;
		const char *instrument;
	};
}

static void setHandle(void *handle)
{
	// Release pairs with the acquire loads of the resolvers and of
	// kordo_get_runtime_path on other threads.
	_kordo_lib_handle.store(handle, std::memory_order_release);
}

static void *handle()
{
	// Acquire pairs with setHandle.
	return _kordo_lib_handle.load(std::memory_order_acquire);
}

// Names longer than the buffers are cut, as intended.
__attribute__((format(printf, 2, 3))) static void cutPrint(char *buffer, const char *format, ...)
{
	va_list arguments;
	va_start(arguments, format);
	vsnprintf(buffer, nameSize, format, arguments);
	va_end(arguments);
}

// Builds the name in two steps, file name and then optional directory and suffix. With optimized,
// discrete, none, directory /opt/lib and version 0 the result is
// /opt/lib/libkordo-optimized-discrete.so.0; the word none is left out of the name. Without a
// directory the name has no slash, so dlopen searches the dynamic linker's usual places.
static void _kordo_loader_set_up_lib_name(const VariantWords &words, const char *directory, const char *soVersion)
{
	if (strcmp(words.instrument, "none") == 0)
		cutPrint(_lib_name_aux, "libkordo-%s-%s.so", words.optimization, words.dependencies);
	else
		cutPrint(_lib_name_aux, "libkordo-%s-%s-%s.so", words.optimization, words.dependencies, words.instrument);

	if (directory != nullptr && soVersion != nullptr)
		cutPrint(_lib_name, "%s/%s.%s", directory, _lib_name_aux, soVersion);
	else if (directory != nullptr)
		cutPrint(_lib_name, "%s/%s", directory, _lib_name_aux);
	else if (soVersion != nullptr)
		cutPrint(_lib_name, "%s.%s", _lib_name_aux, soVersion);
	else
		cutPrint(_lib_name, "%s", _lib_name_aux);
}

static bool openOne(bool verbose)
{
	if (verbose)
		fprintf(stderr, "Kordo loader trying to load: %s\n", _lib_name);
	// RTLD_GLOBAL offers the variant's symbols to libraries loaded later. A failed dlopen stores
	// null, so this must run only while no variant is open, or the earlier handle would be lost.
	setHandle(dlopen(_lib_name, RTLD_LAZY | RTLD_GLOBAL));
	return handle() != nullptr;
}

// Stops at the first version that opens. The outcome is left in the shared handle, which callers
// test instead of a return value.
static void _kordo_loader_try_load(bool verbose, const VariantWords &words, const char *directory)
{
	const char *versions[] = { fullSoVersion, majorSoVersion };
	for (const char *version : versions) {
		_kordo_loader_set_up_lib_name(words, directory, version);
		if (openOne(verbose)) {
			// The handle is already set here, so kordo_get_runtime_path does not start the loader
			// again from within itself.
			if (verbose)
				fprintf(stderr, "Successfully loaded: %s\n", kordo_get_runtime_path());
			return;
		}
		if (verbose)
			fprintf(stderr, "Failed: %s\n", dlerror());
	}
}

// Tries the plain .so name, which carries no version, so that diagnose can tell a version mismatch
// from an absent variant.
static void _kordo_loader_try_load_without_major(bool verbose, const VariantWords &words, const char *directory)
{
	_kordo_loader_set_up_lib_name(words, directory, nullptr);
	if (openOne(verbose) && verbose)
		fprintf(stderr, "Successfully loaded: %s\n", kordo_get_runtime_path());
}

// A disabled variant still exists as a file that opens; it is recognised by a marker symbol it
// defines.
static int _kordo_check_disabled_variant(const VariantWords &words)
{
	if (dlsym(handle(), "kordo_disabled_variant") == nullptr) {
		// The marker's absence is the good case, but the failed lookup leaves an error pending;
		// reading it here keeps it out of a later dlerror call.
		dlerror();
		return 0;
	}
	fprintf(stderr, "Error: %s\n", failureText);
	fprintf(stderr, "This installation has disabled the '%s' variant with '%s' dependencies and '%s' instrumentation.\n",
		words.optimization, words.dependencies, words.instrument);
	return -1;
}

// Closes a library opened only for diagnosis and clears the handle, so that it is not taken for
// the chosen variant. Needs an open handle.
static void closeProbe()
{
	dlclose(handle());
	setHandle(nullptr);
}

// Runs after every regular attempt has failed, so the handle is null on entry, and each probe that
// succeeds is closed again before returning. It only selects the message; the start-up fails
// whatever it finds.
static void diagnose(bool verbose, const VariantWords &chosen, const char *ownDirectory)
{
	const char *libraryPath = _config.library_path;
	if (verbose) {
		fprintf(stderr, "Diagnosing the loader issue...\n");
		fprintf(stderr, "Checking if the variant was not correct\n");
	}
	// If this standard variant opens, the installation can be reached and the chosen words are at
	// fault. If the chosen variant is the standard one, these names have just failed and the probe
	// moves on.
	const VariantWords standard = { "optimized", "discrete", "none" };
	_kordo_loader_try_load(verbose, standard, libraryPath);
	if (handle() == nullptr)
		_kordo_loader_try_load(verbose, standard, ownDirectory);
	if (handle() != nullptr) {
		fprintf(stderr, "The '%s' runtime variant with '%s' dependencies and '%s' instrumentation does not exist.\n",
			chosen.optimization, chosen.dependencies, chosen.instrument);
		fprintf(stderr, "Please check that the version.dependencies and version.instrument configuration options are valid.\n");
		closeProbe();
		return;
	}

	if (verbose)
		fprintf(stderr, "Checking for a mismatch between the linked version and the installed version\n");
	_kordo_loader_try_load_without_major(verbose, chosen, libraryPath);
	if (handle() == nullptr)
		_kordo_loader_try_load_without_major(verbose, chosen, ownDirectory);
	if (handle() != nullptr) {
		fprintf(stderr, "There is a mismatch between the installed runtime so version and the linked so version\n");
		fprintf(stderr, "\tExpected so version: %s or at least %s\n", fullSoVersion, majorSoVersion);
		// The path must be asked for before closeProbe, while the handle still refers to the
		// library found.
		fprintf(stderr, "\tFound instead this so: %s\n", kordo_get_runtime_path());
		fprintf(stderr, "\tPlease recompile your application.\n");
		closeProbe();
		return;
	}

	if (_config.dependencies != nullptr)
		fprintf(stderr, "Please check that the value of the version.dependencies configuration option is correct and set the loader.library_path option if the runtime is installed in a different location than the loader.\n");
	else if (_config.instrument != nullptr)
		fprintf(stderr, "Please check that the value of the version.instrument configuration option is correct and set the loader.library_path option if the runtime is installed in a different location than the loader.\n");
	else
		fprintf(stderr, "Please set or check the loader.library_path if the runtime is installed in a different location than the loader.\n");
}

// A variant word becomes part of a file name: only [a-z0-9_], so that no
// configuration can make the loader open a file outside the variant names.
static bool isVariantWord(const char *word)
{
	// Null means the option is unset and a default word will replace it.
	if (word == nullptr)
		return true;
	if (word[0] == '\0')
		return false;
	for (const char *c = word; *c != '\0'; c++) {
		if (!((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '_'))
			return false;
	}
	return true;
}

static std::string ownDirectory()
{
	Dl_info info;
	// Looks up the file that contains this function's own address, which gives the loader's
	// location without any configuration. For /opt/lib/libx.so the result is /opt/lib.
	int found = dladdr(reinterpret_cast<void *>(&_kordo_loader), &info);
	if (found == 0 || info.dli_fname == nullptr) {
		fprintf(stderr, "Error: %s\n", failureText);
		abort();
	}
	std::string directory(info.dli_fname);
	const size_t slash = directory.rfind('/');
	directory.resize(slash == std::string::npos ? 0 : slash);
	return directory;
}

int _kordo_loader_impl()
{
	// The loader may have run on demand before its constructor does. A second pass would reset
	// _config without freeing its texts and open the variant again.
	if (handle() != nullptr)
		return 0;
	if (_kordo_loader_parse_config() != 0)
		return -1;

	// Must precede any use of the words in a file name; a value such as ../x is refused at its
	// first dot.
	if (!isVariantWord(_config.dependencies) || !isVariantWord(_config.instrument)) {
		fprintf(stderr, "Error: %s\n", failureText);
		fprintf(stderr, "Please check that the version.dependencies and version.instrument configuration options are valid.\n");
		return -1;
	}
	const VariantWords words = {
		_config.debug ? "debug" : "optimized",
		(_config.dependencies != nullptr) ? _config.dependencies : "discrete",
		(_config.instrument != nullptr) ? _config.instrument : "none"
	};
	const bool verbose = _config.verbose;

	if (verbose)
		fprintf(stderr, "Kordo loader using '%s' variant with '%s' dependencies and '%s' instrumentation.\n",
			words.optimization, words.dependencies, words.instrument);
	if (_config.library_path != nullptr && verbose)
		fprintf(stderr, "Kordo loader using library path from loader.library_path: %s\n", _config.library_path);

	// Opening a library runs its constructors: only from a directory that
	// nobody but this process's user and root can add libraries to.
	std::string reason;
	if (_config.library_path != nullptr && !ConfigFile::checkLibraryDirectory(_config.library_path, reason)) {
		fprintf(stderr, "Error: %s\n", failureText);
		fprintf(stderr, "Refusing the library path %s of loader.library_path: %s\n", _config.library_path, reason.c_str());
		return -1;
	}

	// A null library_path is passed on as no directory, leaving the search to the dynamic linker.
	_kordo_loader_try_load(verbose, words, _config.library_path);
	if (handle() != nullptr)
		return _kordo_check_disabled_variant(words);

	// Second choice, for a runtime installed beside the loader; reached only when nothing opened
	// above.
	const std::string directory = ownDirectory();
	_kordo_loader_try_load(verbose, words, directory.c_str());
	if (handle() != nullptr)
		return _kordo_check_disabled_variant(words);

	fprintf(stderr, "Error: %s\n", failureText);
	diagnose(verbose, words, directory.c_str());
	return -1;
}

__attribute__((constructor)) void _kordo_loader()
{
	if (_kordo_loader_impl() != 0)
		exit(1);
}

__attribute__((destructor)) static void _kordo_loader_destructor()
{
	// Frees only the configuration texts; the variant stays open.
	_kordo_loader_free_config();
}

static const char *computeRuntimePath()
{
	void *preinit = dlsym(handle(), "kordo_preinit");
	Dl_info info;
	// Copies the name because the text in info belongs to the dynamic linker and would not outlive
	// the library.
	if (preinit != nullptr && dladdr(preinit, &info) != 0 && info.dli_fname != nullptr)
		return strdup(info.dli_fname);
	const char *error = dlerror();
	return strdup((error != nullptr) ? error : "");
}

extern "C" KORDO_LOADER_EXPORT const char *kordo_get_runtime_path(void)
{
	// On failure _kordo_loader ends the process, so past this point a variant is open.
	if (handle() == nullptr)
		_kordo_loader();
	// Filled once, on the first call that finds a variant open; the
	// initialisation of a local static is thread-safe, so racing first
	// callers get the same text.
	static const char *const path = computeRuntimePath();
	return path;
}

extern "C" KORDO_LOADER_EXPORT void _kordo_loader_force_external_libs_linking(void)
{
	void *unused = kordo_je_mallocx(0, 0);
	(void) unused;
}
