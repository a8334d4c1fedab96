#ifndef KORDO_ENVIRONMENT_VARIABLE_HPP
#define KORDO_ENVIRONMENT_VARIABLE_HPP

#include <cstdlib>
#include <ios>
#include <string>

#include "FatalErrorHandler.hpp"
#include "support/StringSupport.hpp"

//! The one way the runtime reads its environment.  In secure execution (a
//! set-user-id or set-group-id program, or one that gained capabilities)
//! every variable reads as unset: the caller of such a program must not
//! choose its settings (KORDO_CONFIG_OVERRIDE sets any option).  The
//! environment must not be changed concurrently.
inline const char *getSecureEnvironmentValue(const char *name)
{
	return secure_getenv(name);
}

//! One environment variable, read once at construction into a T with a
//! default, through getSecureEnvironmentValue.  A value that does not parse
//! warns and keeps the default.
template <typename T>
class EnvironmentVariable {
	T _value;
	bool _isPresent;
	std::string _name;

public:
	EnvironmentVariable(const std::string &name, const T &defaultValue = T()) :
		_value(defaultValue),
		_isPresent(false),
		_name(name)
	{
		const char *text = getSecureEnvironmentValue(name.c_str());
		if (text == nullptr)
			return;

		if (StringSupport::parse<T>(text, _value, std::noboolalpha)) {
			_isPresent = true;
		} else {
			FatalErrorHandler::warn("invalid value for environment variable ", name, ". Defaulting to ", defaultValue, ".");
		}
	}

	inline T getValue() const
	{
		return _value;
	}

	//! True when the variable was set and its text parsed.
	inline bool isPresent() const
	{
		return _isPresent;
	}
};

#endif // KORDO_ENVIRONMENT_VARIABLE_HPP
