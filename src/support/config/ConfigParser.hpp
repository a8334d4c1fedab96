#ifndef KORDO_CONFIG_PARSER_HPP
#define KORDO_CONFIG_PARSER_HPP

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "lowlevel/FatalErrorHandler.hpp"
#include "support/StringSupport.hpp"
#include "support/StringifiedMemorySize.hpp"

//! The two sources of configuration values: the TOML file that the loader
//! chose and the overrides of KORDO_CONFIG_OVERRIDE.  Both are read once, by
//! the first getParser (guarded, so concurrent first callers wait for one
//! construction); afterwards the parser is only read and needs no lock.
//!
//! The TOML reader is confined to ConfigParser.cpp: it is slow to compile,
//! so the document is kept behind an opaque pointer.
class ConfigParser {
public:
	typedef std::unordered_map<std::string, std::string> environment_config_map_t;

private:
	struct Document;

	//! The parsed file, a TOML value whose root is a table.
	std::unique_ptr<Document> _data;

	//! Override name (trimmed, lower-cased) -> value text (trimmed).
	environment_config_map_t _environmentConfig;

	ConfigParser();

	void parseEnvironmentConfig();
	void checkFileAndOverrideOptions();
	void checkOptionRanges() const;

	template <typename T>
	bool getFromOverride(const std::string &option, T &value) const;
	template <typename T>
	bool getSingle(const std::string &option, T &value) const;
	template <typename T>
	bool getVector(const std::string &option, std::vector<T> &values) const;

	static inline std::string trim(const std::string &text)
	{
		const char *blanks = " \t\n\r\f\v";
		size_t first = text.find_first_not_of(blanks);
		if (first == std::string::npos)
			return std::string();
		size_t last = text.find_last_not_of(blanks);
		return text.substr(first, last - first + 1);
	}

public:
	ConfigParser(const ConfigParser &) = delete;
	ConfigParser &operator=(const ConfigParser &) = delete;
	~ConfigParser();

	//! The process's parser; the first call reads the file named by the
	//! loader's _kordo_config_path and the override variable, checks every
	//! key against the registry and ends the process on any error.  Safe from
	//! any thread, also during the library's static initialisation.
	static ConfigParser &getParser();

	//! A single value: the override when there is one, else the file.  True
	//! when a value was stored; false (value untouched) when neither source
	//! has the option.  A value that cannot be read as the type is fatal.
	bool get(const std::string &option, bool &value) const;
	bool get(const std::string &option, double &value) const;
	bool get(const std::string &option, uint64_t &value) const;
	bool get(const std::string &option, std::string &value) const;
	//! A memory option: a string from either source, read as a whole memory
	//! size.
	bool get(const std::string &option, StringifiedMemorySize &value) const;

	//! A list, from the file only.  True when the output was replaced by the
	//! file's items.
	bool getList(const std::string &option, std::vector<bool> &values) const;
	bool getList(const std::string &option, std::vector<double> &values) const;
	bool getList(const std::string &option, std::vector<uint64_t> &values) const;
	bool getList(const std::string &option, std::vector<std::string> &values) const;

	//! Splits an option string at commas, skips empty items, finds each
	//! item's operator ("=" for overrides; "==", "!=", ">=", "<=", ">", "<"
	//! for conditions) and calls processor(name, value, operator) with the
	//! trimmed, lower-cased name and the trimmed value.  Stops at the first
	//! malformed item and returns the configuration error it is; returns an
	//! empty text when every item was processed.  Keeps no state; reentrant.
	template <typename ProcessorType>
	static std::string splitOptions(const std::string &options, bool areConditions, ProcessorType processor)
	{
		size_t start = 0;
		while (start <= options.size()) {
			size_t comma = options.find(',', start);
			if (comma == std::string::npos)
				comma = options.size();
			const std::string item = options.substr(start, comma - start);
			start = comma + 1;
			if (item.empty())
				continue;

			std::string op;
			size_t position = StringSupport::findOperator(item, areConditions, op);
			if (position == std::string::npos)
				return "Invalid config option format";

			std::string name = item.substr(0, position);
			std::string value = item.substr(position + op.size());
			if (name.empty())
				return "Invalid config option: option name cannot be empty";
			if (value.empty())
				return "Invalid config option: value cannot be empty in option " + name;

			name = trim(name);
			value = trim(value);
			std::transform(name.begin(), name.end(), name.begin(),
				[](unsigned char c) { return (char) std::tolower(c); });

			processor(name, value, op);
		}
		return std::string();
	}

	//! splitOptions, where a malformed item is fatal.
	template <typename ProcessorType>
	static void processOptions(const std::string &options, bool areConditions, ProcessorType processor)
	{
		const std::string error = splitOptions(options, areConditions, processor);
		FatalErrorHandler::failIf(!error.empty(), error);
	}
};

#endif // KORDO_CONFIG_PARSER_HPP
