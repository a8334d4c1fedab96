#ifndef KORDO_CONFIG_CHECKER_HPP
#define KORDO_CONFIG_CHECKER_HPP

#include <string>

#include "lowlevel/SpinLock.hpp"

//! Configuration assertions of the program (kordo_config_assert).
//!
//! Conditions that arrive before the end of pre-initialisation are appended
//! to one text; assertConditions() tests that text once and switches to
//! immediate mode, where each new text is tested during its call.  _lock
//! makes the append and the switch atomic with respect to each other, so a
//! text is either part of the single test or tested by its own caller; the
//! collected text never changes after the switch, so it is tested outside
//! the lock.  Every state member is constant-initialised or built on first
//! use, so calls are safe during any library's static initialisation.
class ConfigChecker {
	//! Guards _initChecked and the collected text.
	static SpinLock _lock;

	//! False until the collected conditions have been tested.
	static bool _initChecked;

	//! The conditions collected before the test, each preceded by a comma.
	static std::string &initConditions();

	template <typename T>
	static bool checkCondition(const std::string &name, const std::string &value, const std::string &op);

public:
	ConfigChecker() = delete;

	//! Queues a non-empty condition text, or tests it now when the queued
	//! ones have already been tested.  Any thread.
	static void addAssertConditions(const std::string &conditions);

	//! Tests the queued conditions, once per process; later calls do
	//! nothing.  The last step of pre-initialisation.
	static void assertConditions();

	//! Tests a condition text now: a malformed item, an unknown or list
	//! option, an unreadable value or a false condition ends the process.
	static void assertConditions(const std::string &conditions);
};

#endif // KORDO_CONFIG_CHECKER_HPP
