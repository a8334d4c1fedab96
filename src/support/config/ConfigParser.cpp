// The only runtime source that includes the TOML reader: it takes about
// 20 seconds to compile, so nothing else may include it.
#include <cassert>
#include <cstdlib>
#include <dlfcn.h>
#include <iomanip>
#include <limits>
#include <set>
#include <sstream>

#include <toml.hpp>

#include "ConfigCentral.hpp"
#include "ConfigFile.hpp"
#include "ConfigParser.hpp"
#include "ConfigSupport.hpp"
#include "lowlevel/EnvironmentVariable.hpp"

// Holds the parsed file. It is defined in this source so that the TOML types stay out of the
// others. The root is an empty table until the constructor of ConfigParser assigns the parse
// result.
struct ConfigParser::Document {
	toml::value _root;

	Document() : _root(toml::table())
	{
	}

	//! The value at the dotted path, or an empty value when some component
	//! is missing or the path goes through something that is not a table.
	toml::value findKey(const std::string &option) const
	{
		// Walks by pointer, so that only the value finally returned is copied and not the table of
		// each level.
		const toml::value *current = &_root;
		size_t start = 0;
		while (true) {
			size_t dot = option.find('.', start);
			// For "a.b" the first pass has dot 1 and component "a", and start becomes 2; the
			// second finds no dot, takes "b" and returns its value. That value may itself be a
			// table, which the callers then refuse as a wrong type.
			const std::string component = option.substr(start, (dot == std::string::npos) ? std::string::npos : dot - start);
			if (!current->is_table())
				return toml::value();
			const toml::table &table = current->as_table();
			auto it = table.find(component);
			if (it == table.end())
				return toml::value();
			current = &it->second;
			if (dot == std::string::npos)
				return *current;
			start = dot + 1;
		}
	}
};

namespace {
	// Both buffers belong to the loader library, which fills them in its
	// constructor before it opens the runtime variant.  Without the loader
	// (a program linked directly against a variant or the static test core)
	// something else must export them; when they are missing the first
	// configuration read ends the process with a fatal error that says so.
	const char *lookUpLoaderPath(const char *symbol)
	{
		// The symbol names a character array, so the address that dlsym returns is already the
		// text and must not be dereferenced.
		const char *path = (const char *) dlsym(RTLD_DEFAULT, symbol);
		FatalErrorHandler::failIf(path == nullptr,
			"Could not find the symbol ", symbol, ": the runtime must be loaded through the Kordo loader library");
		return path;
	}

	std::string tomlTypeName(const toml::value &value)
	{
		std::ostringstream stream;
		stream << value.type();
		return stream.str();
	}

	[[noreturn]] void failWrongType(const char *typeName, const std::string &option, const toml::value &value)
	{
		FatalErrorHandler::fail("Expecting type ", typeName, " in configuration option ", option,
			", but found ", tomlTypeName(value), " instead.");
	}

	// Converts one TOML value by the file rules: a bool needs a boolean, a
	// double a floating value (an integer is refused), an unsigned integer a
	// non-negative integer and a string a string.  False on a type mismatch;
	// a negative integer is fatal here since it names the value.
	bool fromToml(const std::string &option, const toml::value &value, bool &result)
	{
		(void) option;
		if (!value.is_boolean())
			return false;
		result = value.as_boolean();
		return true;
	}

	bool fromToml(const std::string &option, const toml::value &value, double &result)
	{
		(void) option;
		if (!value.is_floating())
			return false;
		result = value.as_floating();
		return true;
	}

	bool fromToml(const std::string &option, const toml::value &value, uint64_t &result)
	{
		if (!value.is_integer())
			return false;
		const toml::integer number = value.as_integer();
		// Must precede the cast, which would turn -1 into 18446744073709551615 and let it pass as
		// a huge value.
		FatalErrorHandler::failIf(number < 0,
			"Expecting an unsigned integer in configuration option ", option, ", but found ", number, " instead.");
		result = (uint64_t) number;
		return true;
	}

	bool fromToml(const std::string &option, const toml::value &value, std::string &result)
	{
		(void) option;
		if (!value.is_string())
			return false;
		result = value.as_string().str;
		return true;
	}

	// The shortest text that reads back as the same number.
	std::string rangeText(double value)
	{
		// Tries 1 to 16 significant digits until the text reads back equal: 0.25 fails with one
		// digit and gives "0.25" with two. A NaN equals nothing, so it falls through to the
		// 17-digit form below, which prints it as a NaN.
		for (int digits = 1; digits < std::numeric_limits<double>::max_digits10; digits++) {
			std::ostringstream stream;
			stream << std::setprecision(digits) << value;
			if (std::strtod(stream.str().c_str(), nullptr) == value)
				return stream.str();
		}
		std::ostringstream stream;
		stream << std::setprecision(std::numeric_limits<double>::max_digits10) << value;
		return stream.str();
	}

	std::string rangeText(uint64_t value)
	{
		return std::to_string((unsigned long long) value);
	}

	// A NaN is in no range.
	template <typename T>
	bool isWithin(T value, T minimum, T maximum)
	{
		return value >= minimum && value <= maximum;
	}

	[[noreturn]] void failOutOfRange(const std::string &option, const std::string &expected, const std::string &found)
	{
		FatalErrorHandler::fail("Expecting ", expected, " in configuration option ", option, ", but found ", found, " instead.");
	}

	// Walks the tables depth first and adds to invalid the full dotted name of each leaf that is
	// no known option: b = 1 inside table a is looked up as "a.b". Arrays count as leaves, so
	// their items are not visited, and an empty table adds nothing. atRoot keeps top-level names
	// free of a leading dot.
	void checkFileOptions(const toml::value &value, const std::string &prefix, bool atRoot, std::set<std::string> &invalid)
	{
		if (value.is_table()) {
			for (const auto &entry : value.as_table()) {
				const std::string name = atRoot ? entry.first : prefix + "." + entry.first;
				checkFileOptions(entry.second, name, false, invalid);
			}
			return;
		}
		if (!ConfigCentral::existsOption(prefix))
			invalid.insert(prefix);
	}
}

// Loads everything that the getters later read, and ends the process on any error. The order
// matters: the name check needs both the file and the overrides, and the range check comes last
// because it reads options through get(), which consults both.
ConfigParser::ConfigParser() :
	_data(new Document()),
	_environmentConfig()
{
	const char *path = lookUpLoaderPath("_kordo_config_path");

	// The loader read this file with the same reader; the bytes read here
	// are the ones parsed, whatever happens to the file meanwhile.
	std::string contents, reason;
	// The refusing cases have no break because fail does not return.
	switch (ConfigFile::read(path, contents, reason)) {
		case ConfigFile::accepted:
			break;
		case ConfigFile::unreadable:
			FatalErrorHandler::fail("Error while opening the configuration file found in ", path, ". Inner error: ", reason);
		case ConfigFile::untrusted:
			FatalErrorHandler::fail("Refusing the configuration file ", path, ": ", reason);
		case ConfigFile::malformed:
			FatalErrorHandler::fail("Configuration syntax error: ", path, ": ", reason);
	}

	try {
		std::istringstream text(contents);
		// The path is passed only to name the source in the parser's error messages; the bytes
		// come from the stream.
		_data->_root = toml::parse(text, path);
	} catch (const std::exception &error) {
		FatalErrorHandler::fail("Configuration syntax error: ", error.what());
	}

	parseEnvironmentConfig();
	checkFileAndOverrideOptions();
	checkOptionRanges();
}

ConfigParser::~ConfigParser()
{
}

ConfigParser &ConfigParser::getParser()
{
	// Built by the first caller, which therefore pays for reading and checking the file. The
	// language makes concurrent first callers wait until construction ends.
	static ConfigParser parser;
	return parser;
}

void ConfigParser::parseEnvironmentConfig()
{
	EnvironmentVariable<std::string> overrides("KORDO_CONFIG_OVERRIDE", "");
	const std::string text = overrides.getValue();
	if (text.empty())
		return;

	processOptions(text, false,
		[this](const std::string &name, const std::string &value, const std::string &) {
			// Values stay text because the type is known only when a getter asks; getFromOverride
			// converts them then. If a name is delivered again, the newer value replaces the older
			// one.
			_environmentConfig[name] = value;
		});
}

void ConfigParser::checkFileAndOverrideOptions()
{
	// Names are collected before failing, so one run reports all the invalid ones. The set sorts
	// them and lists a name once even if both the file and the override contain it.
	std::set<std::string> invalid;
	checkFileOptions(_data->_root, "", true, invalid);
	for (const auto &entry : _environmentConfig) {
		if (!ConfigCentral::existsOption(entry.first))
			invalid.insert(entry.first);
	}
	if (invalid.empty())
		return;

	// Looked up only when there is something to report, so a valid configuration does not need
	// this symbol.
	const char *defaultPath = lookUpLoaderPath("_kordo_default_config_path");
	std::ostringstream report;
	report << "Detected invalid options in the config file or in the KORDO_CONFIG_OVERRIDE environment variable.\n";
	report << "The invalid options are:\n";
	report << "\t";
	for (const std::string &name : invalid)
		report << name << "  ";
	report << "\n";
	report << "\n";
	report << "The config file options may have been updated in this runtime version."
		<< " Please check the differences with the updated default config file:\n";
	report << "\t" << defaultPath << "\n";
	FatalErrorHandler::fail(report.str());
}

// Checks the value that get() would deliver: an override hides the file's value, which is then not
// checked against the range. An option set in neither place is skipped. Both bounds are inclusive.
void ConfigParser::checkOptionRanges() const
{
	for (const auto &entry : ConfigCentral::getRanges()) {
		const std::string &option = entry.first;
		const ConfigCentral::ConfigRange &range = entry.second;
		switch (ConfigCentral::getOptionKind(option)) {
			case ConfigOptionType::float_option: {
				// boost::get throws if the variant holds another type, so a range must be stored
				// in the type that matches its option's kind: double here, uint64_t for integers.
				const double minimum = boost::get<double>(range._minimum), maximum = boost::get<double>(range._maximum);
				double value;
				if (get(option, value) && !isWithin(value, minimum, maximum))
					failOutOfRange(option, "a value from " + rangeText(minimum) + " to " + rangeText(maximum), rangeText(value));
				break;
			}
			case ConfigOptionType::integer_option: {
				const uint64_t minimum = boost::get<uint64_t>(range._minimum), maximum = boost::get<uint64_t>(range._maximum);
				uint64_t value;
				if (get(option, value) && !isWithin(value, minimum, maximum))
					failOutOfRange(option, "a value from " + rangeText(minimum) + " to " + rangeText(maximum), rangeText(value));
				break;
			}
			default:
				// Only floating and integer options may have a range; a new ordered kind needs its
				// own case here.
				assert(false && "a range for an option without an ordered kind");
				break;
		}
	}
}

template <typename T>
bool ConfigParser::getFromOverride(const std::string &option, T &value) const
{
	auto it = _environmentConfig.find(option);
	if (it == _environmentConfig.end())
		return false;
	// Text that cannot be converted is fatal, so a mistyped override never falls back silently to
	// the file's value.
	FatalErrorHandler::failIf(!ConfigSupport::parseCompletely(it->second, value),
		"Configuration override for option ", option, " found but value '", it->second,
		"' could not be cast to ", ConfigOptionType::getTypeName<T>());
	return true;
}

// Looks in the override first and then in the file. False means that neither sets the option, and
// value is then untouched, so a caller can keep a default in it.
template <typename T>
bool ConfigParser::getSingle(const std::string &option, T &value) const
{
	if (getFromOverride(option, value))
		return true;

	const toml::value found = _data->findKey(option);
	if (found.is_uninitialized())
		return false;
	T result;
	if (!fromToml(option, found, result))
		failWrongType(ConfigOptionType::getTypeName<T>(), option, found);
	value = result;
	return true;
}

// Reads a list from the file only; the overrides are not consulted. A missing option returns false
// and leaves values alone, while an empty array returns true and empties it.
template <typename T>
bool ConfigParser::getVector(const std::string &option, std::vector<T> &values) const
{
	const toml::value found = _data->findKey(option);
	if (found.is_uninitialized())
		return false;

	std::vector<T> result;
	bool wellTyped = found.is_array();
	if (wellTyped) {
		for (const toml::value &item : found.as_array()) {
			T converted;
			// One item of another type condemns the whole list: [1, "x"] read as integers stops at
			// the second item, and the message below names the type of the complete value. A
			// negative item already ends the process inside fromToml.
			if (!fromToml(option, item, converted)) {
				wellTyped = false;
				break;
			}
			result.push_back(converted);
		}
	}
	FatalErrorHandler::failIf(!wellTyped,
		"Expecting type list(", ConfigOptionType::getTypeName<T>(), ") in configuration option ", option,
		", but found ", tomlTypeName(found), " instead.");
	// Replaces the previous contents instead of appending to them.
	values = std::move(result);
	return true;
}

bool ConfigParser::get(const std::string &option, bool &value) const
{
	return getSingle(option, value);
}

bool ConfigParser::get(const std::string &option, double &value) const
{
	return getSingle(option, value);
}

bool ConfigParser::get(const std::string &option, uint64_t &value) const
{
	return getSingle(option, value);
}

bool ConfigParser::get(const std::string &option, std::string &value) const
{
	return getSingle(option, value);
}

bool ConfigParser::get(const std::string &option, StringifiedMemorySize &value) const
{
	// The override is parsed directly as a memory size. Without one, the file must hold a string,
	// since getSingle reads it as text: a bare integer is refused as a wrong type before any size
	// is parsed.
	if (getFromOverride(option, value))
		return true;

	std::string text;
	if (!getSingle(option, text))
		return false;
	FatalErrorHandler::failIf(!ConfigSupport::parseCompletely(text, value),
		"Expecting a memory size in configuration option ", option, ", but found '", text, "' instead.");
	return true;
}

bool ConfigParser::getList(const std::string &option, std::vector<bool> &values) const
{
	return getVector(option, values);
}

bool ConfigParser::getList(const std::string &option, std::vector<double> &values) const
{
	return getVector(option, values);
}

bool ConfigParser::getList(const std::string &option, std::vector<uint64_t> &values) const
{
	return getVector(option, values);
}

bool ConfigParser::getList(const std::string &option, std::vector<std::string> &values) const
{
	return getVector(option, values);
}
