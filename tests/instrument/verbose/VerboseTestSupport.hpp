#ifndef KORDO_TESTS_INSTRUMENT_VERBOSE_TEST_SUPPORT_HPP
#define KORDO_TESTS_INSTRUMENT_VERBOSE_TEST_SUPPORT_HPP

// What the verbose back-end's in-process tests share: switching areas, and
// taking the queued lines out of the log as the collection would, without
// writing them.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <InstrumentInitAndShutdown.hpp>
#include <InstrumentVerbose.hpp>

#include "lowlevel/threads/ExternalThreadGroup.hpp"

namespace VerboseTest {
	using namespace Instrument::Verbose;

	//! Every area off, or only the one given on.
	inline void onlyArea(bool *flag)
	{
		for (Area const &area : _areas)
			*area._flag = false;
		if (flag != nullptr)
			*flag = true;
	}

	//! The texts of every queued entry (prefix and hook text), in
	//! collection order; the entries go back to their pools.
	inline std::vector<std::string> drain()
	{
		std::vector<LogEntry *> taken;
		_entries.consume_all([&](LogEntry *entry, Slot const &) {
			taken.push_back(entry);
		});
		std::vector<std::string> texts;
		for (LogEntry *entry : taken) {
			texts.emplace_back(entry->_text.view());
			entry->_text.reset();
			_freeEntries.push(entry, entry->_queueSlot);
		}
		return texts;
	}

	//! A pointer as the log prints it.
	inline std::string pointerText(void const *pointer)
	{
		std::ostringstream text;
		text << pointer;
		return text.str();
	}

	//! The back-end as the runtime starts it (the configuration's areas
	//! and output, the external slot), with the group that external
	//! threads register in; the tests then choose their areas.
	class InitializedBackend : public ::testing::Environment {
	public:
		void SetUp() override
		{
			ExternalThreadGroup::initialize();
			Instrument::initialize();
			onlyArea(nullptr);
		}
	};
}

#endif // KORDO_TESTS_INSTRUMENT_VERBOSE_TEST_SUPPORT_HPP
