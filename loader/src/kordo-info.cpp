// kordo-info: prints facts about the runtime variant that the loader selects
// for the current configuration.  The runtime is started in library mode
// first, so the configuration is read and a variant is loaded exactly as for
// any program.
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <iostream>
#include <string>
#include <vector>

#include <kordo/bootstrap.h>
#include <kordo/library-mode.h>
#include <kordo/runtime-info.h>
#include <kordo/version.h>

// Exported by the loader; not part of the public headers.
extern "C" const char *kordo_get_runtime_path(void);

namespace {

// Both directories come from macros that must expand to C strings; they are printed as given,
// without checking that they exist.
const char *const includeDirectory = KORDO_INFO_INCLUDE_DIR;
const char *const libraryDirectory = KORDO_INFO_LIB_DIR;

// Set from argv[0] before any option is handled, because emitHelp prints it.
std::string commandName;

// One row of the option table: the name to match on the command line, its help text and the
// retriever that produces the output. A row with an empty label needs a retriever that prints
// everything itself, since printOption drops the returned text. A labelled row needs one that
// returns its text instead.
struct OptionHelper {
	// Each value needs its own case in retrieve; a value without one ends in the abort there.
	enum retriever_t {
		help_retriever = 0,
		branch_retriever,
		compile_flags_retriever,
		current_config_retriever,
		default_config_retriever,
		compiler_retriever,
		compiler_flags_retriever,
		copyright_retriever,
		details_retriever,
		full_flags_retriever,
		full_license_retriever,
		full_version_retriever,
		license_retriever,
		link_flags_retriever,
		patches_retriever,
		path_retriever,
		version_retriever,
		separator_retriever
	};

	std::string name;
	std::string description;
	std::string label;
	retriever_t retriever;
	// Selects the rows printed when the tool is run without arguments.
	bool showByDefault;

	//! A separator: a blank line in the help.
	OptionHelper() : retriever(separator_retriever), showByDefault(false)
	{
	}

	OptionHelper(const std::string &name, const std::string &description, const std::string &label, retriever_t retriever, bool showByDefault) :
		name(name), description(description), label(label), retriever(retriever), showByDefault(showByDefault)
	{
	}

	//! The text to print after the label, or an empty text when the
	//! retriever printed the whole output itself.  May end the process.
	static std::string retrieve(retriever_t retriever);
};

// Filled once by registerOptions and not changed afterwards, so the pointer main takes into it
// stays valid. Its order is also the order of the help and of the default output.
std::vector<OptionHelper> optionHelpers;

// Building a std::string from a null pointer is undefined behaviour, so null becomes an empty text
// here.
std::string text(const char *value)
{
	return (value != nullptr) ? value : "";
}

std::string emitHelp()
{
	std::cout << "Usage: " << commandName << " <options>" << std::endl;
	std::cout << std::endl;
	std::cout << "Options:" << std::endl;

	// Aligns the descriptions in one column. The longest name, --runtime-compiler-flags, has 24
	// characters, so width becomes 28 and --help, with 6, is followed by 22 spaces.
	size_t width = 0;
	for (const OptionHelper &helper : optionHelpers)
		width = std::max(width, helper.name.size());
	width += 4;

	for (const OptionHelper &helper : optionHelpers) {
		if (helper.retriever == OptionHelper::separator_retriever) {
			std::cout << std::endl;
			continue;
		}
		std::cout << "\t" << helper.name << std::string(width - helper.name.size(), ' ') << helper.description << std::endl;
	}
	std::cout << std::endl;
	return "";
}

// With endLine false a space replaces the newline, so dumpLinkFlags can continue the same line for
// --runtime-full-flags.
std::string dumpCompileFlags(bool endLine)
{
	std::cout << "-I" << includeDirectory;
	if (endLine)
		std::cout << std::endl;
	else
		std::cout << " ";
	return "";
}

// The wrapper is passed as an object file because its definition of __libc_start_main must be
// linked into the program itself. The rpath lets the dynamic linker find the kordo library in the
// same directory at run time.
std::string dumpLinkFlags()
{
	std::cout << libraryDirectory << "/kordo-main-wrapper.o -L" << libraryDirectory
		<< " -lkordo -Wl,-rpath=" << libraryDirectory << std::endl;
	return "";
}

// The loader's path buffers, found by name so that the tool also runs
// against a loader that lacks them.
std::string dumpConfigPath(const char *symbol, const char *missingText)
{
	// The symbol must name a character array, not a pointer variable: the address from dlsym is
	// printed directly as the text.
	const char *path = static_cast<const char *>(dlsym(RTLD_DEFAULT, symbol));
	if (path == nullptr) {
		std::cerr << missingText << std::endl;
		exit(1);
	}
	std::cout << path << std::endl;
	return "";
}

std::string dumpDetails()
{
	std::cout << "Runtime path " << kordo_get_runtime_path() << std::endl;
	for (void *it = kordo_runtime_info_begin(); it != kordo_runtime_info_end(); it = kordo_runtime_info_advance(it)) {
		kordo_runtime_info_entry_t entry;
		kordo_runtime_info_get(it, &entry);
		std::cout << entry.description << " ";
		// An entry whose type matches no case still prints its description and units, with no
		// value between them.
		switch (entry.type) {
			case kordo_integer_runtime_info_entry:
				std::cout << entry.integer;
				break;
			case kordo_real_runtime_info_entry:
				std::cout << entry.real;
				break;
			case kordo_text_runtime_info_entry:
				std::cout << entry.text;
				break;
		}
		// Units are optional; null or empty text adds nothing, not even the space.
		if (entry.units != nullptr && entry.units[0] != '\0')
			std::cout << " " << entry.units;
		std::cout << std::endl;
	}
	// Tells only whether there are changes. A null record counts as none here, while dumpPatches
	// treats it as an error.
	const char *patches = kordo_get_runtime_patches();
	if (patches != nullptr && patches[0] != '\0')
		std::cout << "This runtime contains patches" << std::endl;
	return "";
}

std::string dumpFullVersion()
{
	std::cout << "Kordo version " << kordo_get_runtime_version();
	const char *branch = kordo_get_runtime_branch();
	// The branch is named only when it is neither null, "master" nor "none". Version 1.2 on branch
	// dev with changes gives "Kordo version 1.2 dev branch +changes"; on master without changes it
	// gives just "Kordo version 1.2".
	if (branch != nullptr && strcmp(branch, "master") != 0 && strcmp(branch, "none") != 0)
		std::cout << " " << branch << " branch";
	const char *patches = kordo_get_runtime_patches();
	if (patches != nullptr && patches[0] != '\0')
		std::cout << " +changes";
	std::cout << std::endl;
	return "";
}

std::string dumpPatches()
{
	const char *patches = kordo_get_runtime_patches();
	// Null and empty differ: null means that no record of changes was built in, which ends the
	// process with status 1, while empty means a record that lists no changes.
	if (patches == nullptr) {
		std::cerr << "Error: this is either a runtime compiled from a distributed tarball or it has been compiled with code change reporting disabled." << std::endl;
		std::cerr << "To enable code change reporting, please configure the runtime with the --enable-embed-code-changes parameter." << std::endl;
		exit(1);
	}
	if (patches[0] == '\0')
		std::cout << "This runtime does not contain any changes over the reported version." << std::endl;
	else
		std::cout << patches << std::flush;
	return "";
}

std::string OptionHelper::retrieve(retriever_t retriever)
{
	// Cases that call text only return a string; the dump functions and emitHelp write to the
	// output and return an empty one.
	switch (retriever) {
		case help_retriever:
			return emitHelp();
		case branch_retriever:
			return text(kordo_get_runtime_branch());
		case compile_flags_retriever:
			return dumpCompileFlags(true);
		case current_config_retriever:
			return dumpConfigPath("_kordo_config_path", "Error: current config file path not available");
		case default_config_retriever:
			return dumpConfigPath("_kordo_default_config_path", "Error: default config file path not available");
		case compiler_retriever:
			return text(kordo_get_runtime_compiler_version());
		case compiler_flags_retriever:
			return text(kordo_get_runtime_compiler_flags());
		case copyright_retriever:
			return text(kordo_get_runtime_copyright());
		case details_retriever:
			return dumpDetails();
		case full_flags_retriever:
			dumpCompileFlags(false);
			return dumpLinkFlags();
		case full_license_retriever:
			return text(kordo_get_runtime_full_license());
		case full_version_retriever:
			return dumpFullVersion();
		case license_retriever:
			return text(kordo_get_runtime_license());
		case link_flags_retriever:
			return dumpLinkFlags();
		case patches_retriever:
			return dumpPatches();
		case path_retriever:
			return text(kordo_get_runtime_path());
		case version_retriever:
			return text(kordo_get_runtime_version());
		case separator_retriever:
			break;
	}
	// Reached for a separator, which has nothing to retrieve, so callers must filter separators
	// out before calling.
	abort();
}

void printOption(const OptionHelper &helper)
{
	// The returned text is discarded here, because an unlabelled retriever has already printed its
	// output and its own line ending.
	if (helper.label.empty()) {
		OptionHelper::retrieve(helper.retriever);
		return;
	}
	std::cout << helper.label << " " << OptionHelper::retrieve(helper.retriever) << std::endl;
}

void registerOptions()
{
	typedef OptionHelper O;
	optionHelpers = {
		O("--help", "display this help message", "", O::help_retriever, false),
		O(),
		O("--current-config", "display the path to the current Kordo config file", "", O::current_config_retriever, false),
		O("--default-config", "display the path to the default Kordo config file", "", O::default_config_retriever, false),
		O(),
		O("--full-version", "display the full runtime version", "", O::full_version_retriever, true),
		O("--copyright", "display the copyright notice", "Copyright (C)", O::copyright_retriever, true),
		O(),
		O("--license", "display the license type", "Licensed as", O::license_retriever, true),
		O("--full-license", "display the license terms", "Licensing terms:\n", O::full_license_retriever, false),
		O(),
		O("--version", "display the runtime version", "Kordo version", O::version_retriever, false),
		O("--branch", "display the runtime branch", "Kordo branch", O::branch_retriever, false),
		O(),
		O("--runtime-compiler", "display the compiler used for this runtime", "Compiled with", O::compiler_retriever, false),
		O("--runtime-compiler-flags", "display the compiler flags used for this runtime", "Compilation flags", O::compiler_flags_retriever, false),
		O("--runtime-path", "display the path of the loaded runtime", "Runtime path", O::path_retriever, false),
		O(),
		O("--runtime-compile-flags", "display the compile flags for compiling against this runtime", "", O::compile_flags_retriever, false),
		O("--runtime-link-flags", "display the linking flags for linking against this runtime", "", O::link_flags_retriever, false),
		O("--runtime-full-flags", "display the full flags for compiling and linking against this runtime", "", O::full_flags_retriever, false),
		O(),
		O("--runtime-details", "display detailed runtime and execution environment information", "", O::details_retriever, false),
		O("--dump-patches", "display code changes over the reported version", "", O::patches_retriever, false)
	};
}

} // namespace

int main(int argc, char **argv)
{
	// Null means that the runtime is up; otherwise the result is the message to show. This has to
	// succeed before any option is handled, as the retrievers query the running runtime.
	const char *error = kordo_library_mode_init();
	if (error != nullptr) {
		std::cerr << "Error initializing Kordo runtime system: " << error << std::endl;
		return 1;
	}

	commandName = argv[0];
	registerOptions();

	if (argc <= 1) {
		for (const OptionHelper &helper : optionHelpers) {
			// Separators are built with showByDefault false, so none of them reaches retrieve from
			// this loop.
			if (helper.showByDefault)
				printOption(helper);
		}
		kordo_shutdown();
		return 0;
	}

	// Options are handled in command-line order and a repeated one prints again. Nothing is
	// checked beforehand, so options ahead of an unknown one have already printed when the error
	// appears.
	for (int i = 1; i < argc; i++) {
		const std::string argument(argv[i]);
		const OptionHelper *found = nullptr;
		for (const OptionHelper &helper : optionHelpers) {
			if (helper.name == argument) {
				found = &helper;
				break;
			}
		}
		if (found == nullptr) {
			std::cerr << "Unknown option " << argument << std::endl;
			emitHelp();
			return 1;
		}
		// An empty argument equals the empty name of a separator row and is therefore found; this
		// test skips it silently instead of letting it reach the abort in retrieve.
		if (found->retriever != OptionHelper::separator_retriever)
			printOption(*found);
	}
	// In library mode the program itself has to shut the runtime down, after the last retriever
	// has used it.
	kordo_shutdown();
	return 0;
}
