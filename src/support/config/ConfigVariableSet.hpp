#ifndef KORDO_CONFIG_VARIABLE_SET_HPP
#define KORDO_CONFIG_VARIABLE_SET_HPP

#include <string>
#include <unordered_set>
#include <vector>

#include "ConfigVariable.hpp"

//! The distinct items of one list option (the file's list, else the
//! registered defaults), read once at construction; overrides never supply
//! lists.  Same threading rules as ConfigVariable.  Iteration order is that
//! of the hash set.
template <typename T>
class ConfigVariableSet {
	typedef ConfigVariableTypes::Registry<T> registry_t;

public:
	typedef std::unordered_set<T> contents_t;
	typedef typename contents_t::iterator iterator;
	typedef typename contents_t::const_iterator const_iterator;

private:
	std::string _name;
	contents_t _contents;
	bool _isPresent;

public:
	ConfigVariableSet(const std::string &name) :
		_name(name),
		_contents(),
		_isPresent(false)
	{
		std::vector<typename registry_t::type> values;
		_isPresent = ConfigCentral::getOptionValue(_name, values);
		if (!values.empty()) {
			_contents.clear();
			for (const auto &value : values)
				_contents.insert(registry_t::convert(value));
		}
	}

	//! True when the file supplied the list.
	inline bool isPresent() const
	{
		return _isPresent;
	}

	inline size_t size() const
	{
		return _contents.size();
	}

	inline bool contains(const T &item) const
	{
		return _contents.find(item) != _contents.end();
	}

	inline iterator begin()
	{
		return _contents.begin();
	}

	inline iterator end()
	{
		return _contents.end();
	}

	inline const_iterator begin() const
	{
		return _contents.begin();
	}

	inline const_iterator end() const
	{
		return _contents.end();
	}
};

#endif // KORDO_CONFIG_VARIABLE_SET_HPP
