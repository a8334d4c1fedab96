// The loader's configuration stage: finds the configuration file, reads the
// seven loader options from it, applies KORDO_CONFIG_OVERRIDE and warns about
// stray environment variables.  The only source of the loader that includes
// toml11, which is slow to compile.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <sys/auxv.h>
#include <unistd.h>

#include <toml.hpp>

#include "ConfigFile.hpp"
#include "Loader.hpp"
#include "LoaderExports.h"

extern "C" {
// Produces the loader's settings in _config and the path of the file they came from.
// _kordo_loader_parse_config drives it: defaults are set, one file is chosen, its checked contents
// are parsed as TOML, and KORDO_CONFIG_OVERRIDE is applied last so that it wins over the file.
// Only then are verbose and warn_envars consulted, since either source may change them. Text
// fields own heap copies, released through one helper that also nulls them, and a failure after
// parsing has begun releases them before returning -1.
KORDO_LOADER_EXPORT kordo_loader_config_t _config;
KORDO_LOADER_EXPORT char _kordo_config_path[KORDO_LOADER_PATH_SIZE];
KORDO_LOADER_EXPORT char _kordo_default_config_path[KORDO_LOADER_PATH_SIZE];
KORDO_LOADER_EXPORT char _kordo_error_text[KORDO_LOADER_ERROR_TEXT_SIZE];
KORDO_LOADER_EXPORT int _kordo_exit_with_error;
}

extern char **environ;

bool _kordo_loader_is_secure()
{
	// The kernel sets this auxiliary value when a program starts with raised privileges.
	return getauxval(AT_SECURE) != 0;
}

const char *_kordo_loader_getenv(const char *name)
{
	// Returns null in such a program even if the variable is set, so KORDO_CONFIG and
	// KORDO_CONFIG_OVERRIDE then have no effect.
	return secure_getenv(name);
}

// Takes the pointer by reference to null it, which makes a second release harmless and lets a
// field be refilled straight afterwards.
static void freeText(char *&text)
{
	free(text);
	text = nullptr;
}

void _kordo_loader_free_config()
{
	freeText(_config.dependencies);
	freeText(_config.instrument);
	freeText(_config.library_path);
	freeText(_config.report_prefix);
}

// Overwrites the text pointers without freeing them, so it may run only while the fields own
// nothing. Null texts stand for unset options, and the warning about stray variables is on unless
// switched off.
static void _kordo_init_config()
{
	_config.dependencies = nullptr;
	_config.instrument = nullptr;
	_config.library_path = nullptr;
	_config.report_prefix = nullptr;
	_config.debug = 0;
	_config.verbose = 0;
	_config.warn_envars = 1;
}

static bool isReadable(const char *path)
{
	// On failure errno tells why, and the KORDO_CONFIG branch prints it, so no other call may come
	// in between.
	return access(path, R_OK) == 0;
}

// Leaves the first usable path in _kordo_config_path: KORDO_CONFIG, then kordo.toml in the working
// directory, then the installed file. A KORDO_CONFIG that cannot be used is an error and does not
// fall through to the next place.
static int _kordo_find_config()
{
	const char *fromEnvironment = _kordo_loader_getenv("KORDO_CONFIG");

	// Built even when another file is chosen, because the warning about stray variables prints it.
	int length = snprintf(_kordo_default_config_path, KORDO_LOADER_PATH_SIZE, "%s/kordo.toml", _kordo_loader_data_dir);
	// snprintf returns the length it wanted to write, without the terminator: 4095 just fits in
	// 4096 bytes, while 4096 means the path was cut.
	if (length < 0 || length >= KORDO_LOADER_PATH_SIZE) {
		fprintf(stderr, "Error: The installation path for the default Kordo config file is too long.\n");
		return -1;
	}

	if (fromEnvironment != nullptr) {
		// The length comes first: a name this long never passes the
		// readability test, whose error would hide the real cause.
		if (strlen(fromEnvironment) >= KORDO_LOADER_PATH_SIZE) {
			fprintf(stderr, "Error: Path specified in KORDO_CONFIG is too long.\n");
			return -1;
		}
		if (!isReadable(fromEnvironment)) {
			fprintf(stderr, "Error: Failed to find the file specified in KORDO_CONFIG: %s\n", strerror(errno));
			return -1;
		}
		strcpy(_kordo_config_path, fromEnvironment);
		return 0;
	}

	// A set-user-id program must not take its configuration from wherever
	// its caller happens to stand.
	if (!_kordo_loader_is_secure()) {
		// Uses the result buffer as scratch space for the directory; the candidate or the default
		// path overwrites it below.
		if (getcwd(_kordo_config_path, KORDO_LOADER_PATH_SIZE) == nullptr) {
			fprintf(stderr, "Error: Failed to get current working directory: %s\n", strerror(errno));
			return -1;
		}
		char candidate[KORDO_LOADER_PATH_SIZE];
		length = snprintf(candidate, sizeof(candidate), "%s/kordo.toml", _kordo_config_path);
		if (length < 0 || length >= KORDO_LOADER_PATH_SIZE) {
			// Not fatal, unlike the other length checks: the search goes on with the installed
			// file.
			fprintf(stderr, "Warning: The current working path is too long, if there is a config file in the current directory it will not be used.\n");
		} else if (isReadable(candidate)) {
			strcpy(_kordo_config_path, candidate);
			return 0;
		}
	}

	strcpy(_kordo_config_path, _kordo_default_config_path);
	if (isReadable(_kordo_config_path))
		return 0;
	fprintf(stderr, "Error: Failed to find the Kordo config file.\n");
	return -1;
}

// Absent: 0, field unchanged.  Present: 0, or -1 when it is not a string.
static int _toml_try_extract_string(const toml::value &table, char *&field, const char *key)
{
	if (!table.contains(key))
		return 0;
	const toml::value &value = table.at(key);
	// The type is checked before the old text is freed, so a value of the wrong type leaves the
	// field as it was.
	if (!value.is_string())
		return -1;
	const std::string &text = value.as_string().str;
	freeText(field);
	// An empty string in the file leaves the field null, the same as unset, so the loader's
	// default applies.
	if (!text.empty())
		field = strdup(text.c_str());
	return 0;
}

// Only the TOML booleans: the string "true" is the wrong type.
static int _toml_try_extract_bool(const toml::value &table, int32_t &field, const char *key)
{
	if (!table.contains(key))
		return 0;
	const toml::value &value = table.at(key);
	if (!value.is_boolean())
		return -1;
	field = value.as_boolean() ? 1 : 0;
	return 0;
}

// Either table may be null and is then read as an empty one, in which no key is found and no field
// changes. The chain stops at the first value of the wrong type; fields read before it stay set,
// and the caller releases them.
static int _kordo_parse_config_tables(const toml::value *loader, const toml::value *version)
{
	// Static so that the references below have an object to bind to that outlives the call.
	static const toml::value empty = toml::table();
	const toml::value &l = (loader != nullptr) ? *loader : empty;
	const toml::value &v = (version != nullptr) ? *version : empty;
	if (_toml_try_extract_string(l, _config.library_path, "library_path") != 0
		|| _toml_try_extract_string(l, _config.report_prefix, "report_prefix") != 0
		|| _toml_try_extract_bool(l, _config.verbose, "verbose") != 0
		|| _toml_try_extract_bool(l, _config.warn_envars, "warn_envars") != 0
		|| _toml_try_extract_string(v, _config.dependencies, "dependencies") != 0
		|| _toml_try_extract_string(v, _config.instrument, "instrument") != 0
		|| _toml_try_extract_bool(v, _config.debug, "debug") != 0)
		return -1;
	return 0;
}

// Applies one key and value to the matching field. Keys other than the loader's seven return 0
// without a message, as does an empty key or value, so an override cannot reset a text to unset.
static int _kordo_config_parse_individual_override(const std::string &key, const std::string &value)
{
	if (key.empty() || value.empty())
		return 0;

	char **text = nullptr;
	if (key == "version.dependencies")
		text = &_config.dependencies;
	else if (key == "version.instrument")
		text = &_config.instrument;
	else if (key == "loader.library_path")
		text = &_config.library_path;
	else if (key == "loader.report_prefix")
		text = &_config.report_prefix;
	if (text != nullptr) {
		// The file may already have filled this field; its copy is released before the new one
		// replaces it.
		freeText(*text);
		*text = strdup(value.c_str());
		return 0;
	}

	int32_t *flag = nullptr;
	if (key == "version.debug")
		flag = &_config.debug;
	else if (key == "loader.verbose")
		flag = &_config.verbose;
	else if (key == "loader.warn_envars")
		flag = &_config.warn_envars;
	if (flag == nullptr)
		return 0;
	// Only these two exact spellings are accepted; 1 or True ends the start-up with an error.
	if (value == "true") {
		*flag = 1;
	} else if (value == "false") {
		*flag = 0;
	} else {
		fprintf(stderr, "Error: Bad value for %s override\n", key.c_str());
		return -1;
	}
	return 0;
}

// Splits the list at commas and each item at its first equals sign, so a value may contain an
// equals sign but not a comma. Items are applied from left to right, and the last one for a key
// wins. Spaces are not trimmed, so a key with a leading space matches nothing.
static int _kordo_config_parse_override()
{
	const char *override = _kordo_loader_getenv("KORDO_CONFIG_OVERRIDE");
	if (override == nullptr || override[0] == '\0')
		return 0;

	const std::string items(override);
	size_t begin = 0;
	// For a=b, of size 3, end becomes 3 and begin 4, which ends the loop. With a trailing comma
	// the size is 4, so one more pass sees an empty item and skips it.
	while (begin <= items.size()) {
		size_t end = items.find(',', begin);
		if (end == std::string::npos)
			end = items.size();
		const std::string item = items.substr(begin, end - begin);
		const size_t equals = item.find('=');
		// Empty items and items without an equals sign are skipped silently.
		if (!item.empty() && equals != std::string::npos) {
			if (_kordo_config_parse_individual_override(item.substr(0, equals), item.substr(equals + 1)) != 0)
				return -1;
		}
		begin = end + 1;
	}
	return 0;
}

// Lists every environment entry that starts with the prefix and is not exempt, then explains the
// configuration file once. It needs both path buffers filled, so it runs after the file has been
// found.
static void _kordo_loader_check_envars()
{
	static const char prefix[] = "KORDO";
	// The equals sign is part of each ending, so the whole name must match: KORDO_CONFIG=x is
	// exempt, KORDO_CONFIGS=x is reported.
	static const char *const exempt[] = { "_CONFIG=", "_CONFIG_OVERRIDE=", "_HOME=", "_JE_MALLOC_CONF=" };
	const size_t prefixLength = sizeof(prefix) - 1;

	bool reported = false;
	for (char **entry = environ; entry != nullptr && *entry != nullptr; entry++) {
		const char *text = *entry;
		if (strncmp(text, prefix, prefixLength) != 0)
			continue;
		const char *rest = text + prefixLength;
		bool isExempt = false;
		for (const char *ending : exempt)
			isExempt = isExempt || strncmp(rest, ending, strlen(ending)) == 0;
		if (isExempt)
			continue;
		// The heading is printed with the first stray variable only, so a clean environment
		// produces no output.
		if (!reported)
			fprintf(stderr, "Warning: Irrelevant KORDO environment variables detected! The following variables are ignored:\n\t");
		reported = true;
		const char *equals = strchr(text, '=');
		// Prints just the name, cut at the equals sign, and leaves the value out.
		if (equals != nullptr)
			fprintf(stderr, "%.*s  ", (int) (equals - text), text);
		else
			fprintf(stderr, "%s  ", text);
	}
	if (!reported)
		return;

	fprintf(stderr, "\n\n");
	fprintf(stderr, "From now on, the behavior of the Kordo runtime can be tuned using a configuration file in TOML format.\n");
	fprintf(stderr, "The default configuration file is located at the architecture-independent data directory of the Kordo installation.\n");
	fprintf(stderr, "In this installation, the default configuration file is:\n\t%s\n\n", _kordo_default_config_path);
	fprintf(stderr, "We recommend to take a look at the configuration file to see the different options that Kordo provides.\n");
	fprintf(stderr, "Additionally, we recommend to copy that default file to your directory and change the options that you want to override.\n");
	fprintf(stderr, "The Kordo runtime will only interpret the first configuration file found according to the following order:\n");
	fprintf(stderr, "\t1. The file pointed by the KORDO_CONFIG environment variable.\n");
	fprintf(stderr, "\t2. The kordo.toml file found in the current working directory.\n");
	fprintf(stderr, "\t3. The kordo.toml file found in the installation path (default file).\n\n");
	fprintf(stderr, "For your information, you are currently using the configuration file:\n\t%s\n\n", _kordo_config_path);
	fprintf(stderr, "Alternatively, you can override configuration options using the KORDO_CONFIG_OVERRIDE environment variable.\n");
	fprintf(stderr, "The contents of this variable have to follow the format \"key1=value1,key2=value2,key3=value3,...\".\n");
	fprintf(stderr, "For instance, you can execute the command below to run the CTF instrumentation with discrete dependencies:\n");
	fprintf(stderr, "\tKORDO_CONFIG_OVERRIDE=\"version.dependencies=discrete,version.instrument=ctf\" ./varda-2-program\n\n");
	fprintf(stderr, "Therefore, the only relevant KORDO variables are KORDO_CONFIG and KORDO_CONFIG_OVERRIDE; the rest are ignored by the runtime.\n");
	fprintf(stderr, "%s\n", _kordo_loader_user_guide_line);
	fprintf(stderr, "Note that you can disable this warning by setting the option 'loader.warn_envars' to false.\n\n");
}

// The pointer refers into root, which must outlive it. A name that exists but is not a table
// counts as absent.
static const toml::value *tableIn(const toml::value &root, const char *name)
{
	if (!root.contains(name))
		return nullptr;
	const toml::value &table = root.at(name);
	return table.is_table() ? &table : nullptr;
}

int _kordo_loader_parse_config()
{
	// Comes before anything that can fail, so that the texts are null if the search or the read
	// returns early.
	_kordo_init_config();
	if (_kordo_find_config() != 0)
		return -1;

	// The runtime reads the file again with the same reader; toml11 gets the
	// bytes that were checked, never the path.
	std::string contents, reason;
	switch (ConfigFile::read(_kordo_config_path, contents, reason)) {
		case ConfigFile::accepted:
			break;
		case ConfigFile::unreadable:
			fprintf(stderr, "Error: Failed to open config file for reading: %s: %s\n", _kordo_config_path, reason.c_str());
			return -1;
		case ConfigFile::untrusted:
			fprintf(stderr, "Error: Refusing the config file %s: %s\n", _kordo_config_path, reason.c_str());
			return -1;
		case ConfigFile::malformed:
			fprintf(stderr, "Error: Failed to parse config file: %s: %s\n", _kordo_config_path, reason.c_str());
			return -1;
	}

	int result = 0;
	try {
		std::istringstream file(contents);
		// The path is passed only as the name toml11 puts in its error messages; the data comes
		// from the stream.
		const toml::value root = toml::parse(file, _kordo_config_path);
		const toml::value *loader = tableIn(root, "loader");
		const toml::value *version = tableIn(root, "version");
		// A value of the wrong type ends the start-up without a message.
		if ((loader != nullptr || version != nullptr) && _kordo_parse_config_tables(loader, version) != 0)
			result = -1;
	} catch (const std::exception &error) {
		// The reader's text, cut like the 200-character buffer of the format.
		std::string text(error.what());
		if (text.size() > 199)
			text.resize(199);
		fprintf(stderr, "Error: Failed to parse config file: %s\n", text.c_str());
		_kordo_loader_free_config();
		return -1;
	}
	// The override is skipped when the tables were bad. Either failure releases whatever texts
	// were already copied.
	if (result != 0 || _kordo_config_parse_override() != 0) {
		_kordo_loader_free_config();
		return -1;
	}

	if (_config.verbose)
		fprintf(stderr, "Kordo loader parsed configuration from file: %s\n", _kordo_config_path);
	if (_config.warn_envars)
		_kordo_loader_check_envars();
	return 0;
}
