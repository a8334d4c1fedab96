#ifndef KORDO_CONFIG_CENTRAL_HPP
#define KORDO_CONFIG_CENTRAL_HPP

#include <cassert>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "ConfigParser.hpp"
#include "ConfigSupport.hpp"
#include "lowlevel/FatalErrorHandler.hpp"

//! The table of every configuration option the runtime knows: name, kind,
//! list flag and default.  Built by the first getCentral (a guarded
//! function-local static, so it is safe from any thread and during the
//! library's static initialisation, in whatever order the translation units
//! are initialised) and never changed afterwards, so lookups need no lock.
class ConfigCentral {
public:
	typedef ConfigOptionType::OptionKind OptionKind;
	typedef ConfigOptionType::optionvalue_t optionvalue_t;

	struct ConfigDescriptor {
		OptionKind _kind;
		bool _isList;
	};

	typedef std::unordered_map<std::string, ConfigDescriptor> descriptors_t;
	typedef std::unordered_map<std::string, optionvalue_t> defaults_t;
	typedef std::unordered_map<std::string, std::vector<optionvalue_t>> list_defaults_t;

	//! The values a single-valued number option may take, both ends
	//! included, of the option's value type.  The parser refuses any other
	//! value, from the file or an override, when it is built, so no reader
	//! ever sees one.
	struct ConfigRange {
		optionvalue_t _minimum;
		optionvalue_t _maximum;
	};
	//! Ordered, so that the checks (and which of several bad values is
	//! reported) do not depend on hashing.
	typedef std::map<std::string, ConfigRange> ranges_t;

private:
	descriptors_t _descriptors;
	defaults_t _defaults;
	list_defaults_t _listDefaults;

	//! Names in registration order, for tools that list every option.
	std::vector<std::string> _names;

	ranges_t _ranges;

	ConfigCentral();

	template <typename T>
	void registerOption(const std::string &option, T defaultValue)
	{
		assert(_descriptors.find(option) == _descriptors.end());
		_descriptors[option] = {ConfigOptionType::getOptionKind<T>(), false};
		_defaults.emplace(option, optionvalue_t(defaultValue));
		_names.push_back(option);
	}

	template <typename T>
	void registerOption(const std::string &option, std::initializer_list<T> defaultValues)
	{
		assert(_descriptors.find(option) == _descriptors.end());
		_descriptors[option] = {ConfigOptionType::getOptionKind<T>(), true};
		std::vector<optionvalue_t> &defaults = _listDefaults[option];
		for (const T &value : defaultValues)
			defaults.push_back(optionvalue_t(value));
		_names.push_back(option);
	}

	//! For an integer or float option registered before.
	template <typename T>
	void registerRange(const std::string &option, T minimum, T maximum)
	{
		static_assert(std::is_same<T, uint64_t>::value || std::is_same<T, double>::value, "ranges of numbers only");
		assert(_descriptors.find(option) != _descriptors.end());
		assert(_descriptors[option]._kind == ConfigOptionType::getOptionKind<T>() && !_descriptors[option]._isList);
		_ranges.emplace(option, ConfigRange{optionvalue_t(minimum), optionvalue_t(maximum)});
	}

	static inline const ConfigDescriptor &getDescriptor(const std::string &option)
	{
		const descriptors_t &descriptors = getCentral()._descriptors;
		auto it = descriptors.find(option);
		assert(it != descriptors.end());
		return it->second;
	}

public:
	ConfigCentral(const ConfigCentral &) = delete;
	ConfigCentral &operator=(const ConfigCentral &) = delete;

	//! The process's registry, built on the first call, destroyed at exit.
	static ConfigCentral &getCentral();

	//! Makes sure the registry exists (the first step of pre-initialisation).
	static inline void initializeOptionsIfNeeded()
	{
		getCentral();
	}

	//! Exact, case-sensitive.
	static inline bool existsOption(const std::string &option)
	{
		const descriptors_t &descriptors = getCentral()._descriptors;
		return descriptors.find(option) != descriptors.end();
	}

	//! The option must be registered.
	static inline OptionKind getOptionKind(const std::string &option)
	{
		return getDescriptor(option)._kind;
	}

	//! The option must be registered.
	static inline bool isOptionList(const std::string &option)
	{
		return getDescriptor(option)._isList;
	}

	//! Every registered name, in registration order.
	static inline const std::vector<std::string> &getOptionNames()
	{
		return getCentral()._names;
	}

	//! Every option whose values are limited, by name.
	static inline const ranges_t &getRanges()
	{
		return getCentral()._ranges;
	}

	//! The effective value of a single-valued option: override, else file,
	//! else the registered default.  T must be the value type of the option's
	//! kind.  True when the override or the file supplied it.  An
	//! unregistered name or an unreadable value ends the process.
	template <typename T>
	static bool getOptionValue(const std::string &option, T &value)
	{
		ConfigCentral &central = getCentral();
		FatalErrorHandler::failIf(!existsOption(option), "Invalid config option ", option);
		assert(getOptionKind(option) == ConfigOptionType::getOptionKind<T>() && !isOptionList(option));

		if (ConfigParser::getParser().get(option, value))
			return true;

		auto it = central._defaults.find(option);
		assert(it != central._defaults.end());
		value = boost::get<T>(it->second);
		return false;
	}

	//! The effective items of a list option: the file's, else the registered
	//! defaults appended to values (callers pass an empty vector).  True when
	//! the file supplied the list; overrides never do.
	template <typename T>
	static bool getOptionValue(const std::string &option, std::vector<T> &values)
	{
		ConfigCentral &central = getCentral();
		FatalErrorHandler::failIf(!existsOption(option), "Invalid config option ", option);
		assert(getOptionKind(option) == ConfigOptionType::getOptionKind<T>() && isOptionList(option));

		if (ConfigParser::getParser().getList(option, values))
			return true;

		auto it = central._listDefaults.find(option);
		assert(it != central._listDefaults.end());
		for (const optionvalue_t &item : it->second)
			values.push_back(boost::get<T>(item));
		return false;
	}
};

#endif // KORDO_CONFIG_CENTRAL_HPP
