#include <gtest/gtest.h>

#include <set>
#include <string>

#include "hardware-counters/SupportedHardwareCounters.hpp"

using namespace HWCounters;

namespace {
	struct NameCase {
		uint64_t id;
		const char *name; // null: none
	};

	void PrintTo(const NameCase &c, std::ostream *stream)
	{
		*stream << c.id;
	}

	class CounterNameTest : public ::testing::TestWithParam<NameCase> {
	};
}

// Both ends of each block, a counter inside one, and the identifiers just
// outside them.
TEST_P(CounterNameTest, LookupByIdentifier)
{
	const NameCase &c = GetParam();
	auto entry = counterDescriptions.find(c.id);
	if (c.name == nullptr) {
		EXPECT_EQ(entry, counterDescriptions.end());
	} else {
		ASSERT_NE(entry, counterDescriptions.end());
		EXPECT_STREQ(entry->second, c.name);
	}
}

INSTANTIATE_TEST_SUITE_P(Names, CounterNameTest, ::testing::Values(
	NameCase{99, nullptr},
	NameCase{100, "PQOS_MON_EVENT_L3_OCCUP"},
	NameCase{105, "PQOS_PERF_EVENT_CYCLES"},
	NameCase{106, nullptr},
	NameCase{199, nullptr},
	NameCase{200, "PAPI_L1_DCM"},
	NameCase{259, "PAPI_TOT_CYC"},
	NameCase{307, "PAPI_REF_CYC"},
	NameCase{308, nullptr}),
	[](const ::testing::TestParamInfo<NameCase> &info) { return "Id" + std::to_string(info.param.id); });

// Every identifier of the two blocks has its own name, the enumerator's
// without "HWC_", and nothing else has one.
TEST(CounterNames, OneDistinctNamePerCounter)
{
	std::set<std::string> names;
	for (const auto &entry : counterDescriptions) {
		const bool pqos = entry.first >= HWC_PQOS_MIN_EVENT && entry.first <= HWC_PQOS_MAX_EVENT;
		const bool papi = entry.first >= HWC_PAPI_MIN_EVENT && entry.first <= HWC_PAPI_MAX_EVENT;
		EXPECT_TRUE(pqos || papi) << entry.first;
		EXPECT_EQ(std::string(entry.second).compare(0, 5, pqos ? "PQOS_" : "PAPI_"), 0) << entry.second;
		names.insert(entry.second);
	}
	EXPECT_EQ(counterDescriptions.size(), (size_t) HWC_TOTAL_NUM_EVENTS);
	EXPECT_EQ(names.size(), 114u);
	EXPECT_EQ((int) HWC_PAPI_NUM_EVENTS + (int) HWC_PQOS_NUM_EVENTS, 114);
}
