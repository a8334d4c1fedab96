/*
 * Tests textual conditions on configuration options and ends the process when one does not hold.
 * Early texts are gathered under a spin lock until the argument-less assertConditions() flips a
 * flag; from then on an added text is tested in the adding call. Both routes hand the text to
 * ConfigParser::processOptions, whose callback uses the option's kind to pick the type in which
 * checkCondition parses the expected value and compares it with the effective one.
 */
#include <cassert>
#include <cstdint>

#include "ConfigCentral.hpp"
#include "ConfigChecker.hpp"
#include "ConfigParser.hpp"
#include "ConfigSupport.hpp"
#include "lowlevel/FatalErrorHandler.hpp"

// Constant-initialised: usable before any dynamic initialisation runs.
SpinLock ConfigChecker::_lock;
bool ConfigChecker::_initChecked = false;

std::string &ConfigChecker::initConditions()
{
	// Built on first use, so no translation unit depends on the order in
	// which static objects are initialised.
	static std::string conditions;
	return conditions;
}

namespace {
	template <typename T>
	bool compareValues(const T &left, const T &right, const std::string &op, bool &known)
	{
		// Separates a comparison that is false from an operator that is not one of the six: both
		// return false, but only the latter clears known.
		known = true;
		if (op == "==")
			return left == right;
		if (op == "!=")
			return !(left == right);
		if (op == ">")
			return left > right;
		if (op == ">=")
			return left >= right;
		if (op == "<")
			return left < right;
		if (op == "<=")
			return left <= right;
		known = false;
		return false;
	}
}

template <typename T>
bool ConfigChecker::checkCondition(const std::string &name, const std::string &value, const std::string &op)
{
	T expected{};
	FatalErrorHandler::failIf(!ConfigSupport::parseCompletely(value, expected),
		"Could not convert option ", name, ", value ", value, ", op ", op);

	T effective;
	ConfigCentral::getOptionValue(name, effective);

	bool known;
	bool result;
	// The explicit size_t argument converts both memory sizes to byte counts, so they compare as
	// numbers and not as text.
	if constexpr (std::is_same<T, StringifiedMemorySize>::value)
		result = compareValues<size_t>(effective, expected, op, known);
	else
		result = compareValues<T>(effective, expected, op, known);
	FatalErrorHandler::failIf(!known, "Wrong operator for option ", name);
	return result;
}

void ConfigChecker::addAssertConditions(const std::string &conditions)
{
	assert(!conditions.empty());

	_lock.lock();
	if (_initChecked) {
		// Released before the test, so that other threads do not spin while options are looked up
		// and compared.
		_lock.unlock();
		assertConditions(conditions);
		return;
	}
	// Keeps successive texts apart: "a==1" and then "b>2" are stored as ",a==1,b>2".
	initConditions() += ",";
	initConditions() += conditions;
	_lock.unlock();
}

void ConfigChecker::assertConditions()
{
	bool test = false;
	_lock.lock();
	// Test and set happen under one lock hold, so of several concurrent callers just one runs the
	// test.
	if (!_initChecked) {
		_initChecked = true;
		test = true;
	}
	_lock.unlock();

	// Nobody appends once the flag is set: reading outside the lock is safe.
	if (test)
		assertConditions(initConditions());
}

void ConfigChecker::assertConditions(const std::string &conditions)
{
	ConfigParser::processOptions(conditions, true,
		[](const std::string &name, const std::string &value, const std::string &op) {
			FatalErrorHandler::failIf(!ConfigCentral::existsOption(name), "Option ", name, " does not exist");
			FatalErrorHandler::failIf(ConfigCentral::isOptionList(name),
				"Option ", name, " is a list options and cannot be asserted");

			bool holds = false;
			switch (ConfigCentral::getOptionKind(name)) {
				case ConfigOptionType::bool_option:
					holds = checkCondition<bool>(name, value, op);
					break;
				case ConfigOptionType::float_option:
					holds = checkCondition<double>(name, value, op);
					break;
				case ConfigOptionType::integer_option:
					holds = checkCondition<uint64_t>(name, value, op);
					break;
				case ConfigOptionType::string_option:
					holds = checkCondition<std::string>(name, value, op);
					break;
				case ConfigOptionType::memory_option:
					holds = checkCondition<StringifiedMemorySize>(name, value, op);
					break;
				case ConfigOptionType::num_options:
					assert(false);
					break;
			}
			FatalErrorHandler::failIf(!holds, "Assertion failed: ", name, op, value);
		});
}
