/*
 * Checks the process-wide list of runtime facts from filling to release. Entries go in through
 * RuntimeInfo::addEntry or the essentials' initialize, and come back through the C iterator calls
 * or as copied test entries whose value is text. Tests that add their own entries note the
 * registry's size first and look only at what follows, so they do not depend on how much is
 * already there. The rest covers bounded printing, null arguments, additions during a walk, and
 * the state after shutdown.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <kordo/version.h>

#include "system/RuntimeInfo.hpp"
#include "system/RuntimeInfoEssentials.hpp"
#include "system/RuntimeInfoTestSupport.hpp"

// The tests share the process's registry and run in order: the first sees
// it empty, the essentials' test is the first to fill it.

TEST(RuntimeInfoTest, EmptyRegistryBeginsAtItsEnd)
{
	// Equal iterators let the usual walk, which runs until it reaches the end, do nothing on an
	// empty registry.
	EXPECT_EQ(kordo_runtime_info_begin(), kordo_runtime_info_end());
}

TEST(RuntimeInfoTest, EssentialsComeFirstInTheirOrder)
{
	// The checks below use absolute positions, so an entry added earlier would shift them all.
	ASSERT_EQ(RuntimeInfo::size(), 0u);
	RuntimeInfoEssentials::initialize();
	const std::vector<RuntimeInfoTest::Entry> entries = RuntimeInfoTest::entries();
	const std::vector<std::string> names = {
		"version", "branch", "compiler_version", "compiler_flags",
		"rlimit_cpu", "rlimit_fsize", "rlimit_data", "rlimit_stack", "rlimit_core", "rlimit_rss",
		"rlimit_nofile", "rlimit_as", "rlimit_nproc", "rlimit_memlock", "rlimit_locks",
		"rlimit_sigpending", "rlimit_msgqueue", "rlimit_nice", "rlimit_rtprio", "rlimit_rttime"};
	// Fatal on a mismatch, because the loop and the fixed indexes below read up to entries[19].
	ASSERT_EQ(entries.size(), names.size());
	for (size_t i = 0; i < names.size(); i++)
		EXPECT_EQ(entries[i].name, names[i]) << i;

	EXPECT_EQ(entries[0].value, kordo_get_runtime_version());
	EXPECT_EQ(entries[0].description, "Runtime Version");
	EXPECT_EQ(entries[1].value, "none");
	EXPECT_EQ(entries[2].value, kordo_get_runtime_compiler_version());
	EXPECT_EQ(entries[3].value, kordo_get_runtime_compiler_flags());

	// Units as registered; a limit is a number or "unlimited".
	struct Limit {
		// Position in the names list above: four build facts come first, so rlimit_cpu is 4 and
		// rlimit_rttime is 19. A name inserted there moves these numbers.
		size_t index;
		int resource;
		const char *units;
	};
	const Limit limits[] = {
		{4, RLIMIT_CPU, "seconds"}, {7, RLIMIT_STACK, "bytes"}, {10, RLIMIT_NOFILE, ""},
		{12, RLIMIT_NPROC, "processes"}, {14, RLIMIT_LOCKS, "file locks"},
		{15, RLIMIT_SIGPENDING, "signals"}, {19, RLIMIT_RTTIME, "\u00b5s"},
	};
	for (const Limit &limit : limits) {
		const RuntimeInfoTest::Entry &entry = entries[limit.index];
		EXPECT_EQ(entry.units, limit.units) << entry.name;
		struct rlimit64 value;
		// The limit is read again here and its soft value compared, so the process must not change
		// its limits after initialize.
		ASSERT_EQ(getrlimit64((__rlimit_resource_t) limit.resource, &value), 0);
		if (value.rlim_cur == RLIM64_INFINITY) {
			EXPECT_EQ(entry.type, kordo_text_runtime_info_entry) << entry.name;
			EXPECT_EQ(entry.value, "unlimited") << entry.name;
		} else {
			EXPECT_EQ(entry.type, kordo_integer_runtime_info_entry) << entry.name;
			EXPECT_EQ(entry.value, std::to_string((long) value.rlim_cur)) << entry.name;
		}
	}
	// The micro sign takes two bytes in UTF-8 and the s one, which confirms that the expected unit
	// above is encoded that way.
	EXPECT_EQ(strlen("\u00b5s"), 3u);
}

TEST(RuntimeInfoTest, ValueKindsFollowTheType)
{
	// Entries of earlier tests lie before this position and are left out of the comparison.
	const size_t first = RuntimeInfo::size();
	char array[] = "array";
	const char *pointer = "pointer";
	RuntimeInfo::addEntry("unsigned", "u", 8388608u, "bytes");
	RuntimeInfo::addEntry("wide", "w", 42ull, "");
	RuntimeInfo::addEntry("real", "r", 2.5, "units");
	RuntimeInfo::addEntry("string", "s", std::string("text"), "");
	RuntimeInfo::addEntry("array", "a", array, "");
	RuntimeInfo::addEntry("pointer", "p", pointer, "");
	RuntimeInfo::addEntry("literal", "l", "literal", "");
	// The registry keeps copies: changing the caller's text changes nothing.
	array[0] = 'X';

	struct Expected {
		const char *name;
		kordo_runtime_info_entry_type_t type;
		const char *value;
		const char *units;
	};
	// Same order as the additions above. Both integer widths share one kind, and the real 2.5
	// reads back with six decimals as 2.500000.
	const Expected expected[] = {
		{"unsigned", kordo_integer_runtime_info_entry, "8388608", "bytes"},
		{"wide", kordo_integer_runtime_info_entry, "42", ""},
		{"real", kordo_real_runtime_info_entry, "2.500000", "units"},
		{"string", kordo_text_runtime_info_entry, "text", ""},
		{"array", kordo_text_runtime_info_entry, "array", ""},
		{"pointer", kordo_text_runtime_info_entry, "pointer", ""},
		{"literal", kordo_text_runtime_info_entry, "literal", ""},
	};
	const std::vector<RuntimeInfoTest::Entry> entries = RuntimeInfoTest::entries(first);
	ASSERT_EQ(entries.size(), std::size(expected));
	for (size_t i = 0; i < entries.size(); i++) {
		EXPECT_EQ(entries[i].name, expected[i].name);
		EXPECT_EQ(entries[i].type, expected[i].type) << expected[i].name;
		EXPECT_EQ(entries[i].value, expected[i].value) << expected[i].name;
		EXPECT_EQ(entries[i].units, expected[i].units) << expected[i].name;
	}
}

TEST(RuntimeInfoTest, PrintingIsBoundedAndReportsTheWholeLength)
{
	kordo_runtime_info_entry_t entry;
	memset(&entry, 0, sizeof(entry));
	entry.type = kordo_text_runtime_info_entry;
	entry.text = "unlimited";
	char buffer[8];
	memset(buffer, '#', sizeof(buffer));
	// Size 4 leaves room for three characters and the terminator, giving "unl", while the result
	// is 9, the full length of "unlimited". The untouched '#' at index 4 shows that nothing was
	// written past the given size.
	EXPECT_EQ(kordo_snprint_runtime_info_entry_value(buffer, 4, &entry), 9);
	EXPECT_STREQ(buffer, "unl");
	EXPECT_EQ(buffer[4], '#');

	entry.type = kordo_integer_runtime_info_entry;
	entry.integer = -12;
	EXPECT_EQ(kordo_snprint_runtime_info_entry_value(buffer, sizeof(buffer), &entry), 3);
	EXPECT_STREQ(buffer, "-12");

	// An unknown type writes nothing.
	entry.type = (kordo_runtime_info_entry_type_t) 7;
	// Filled again so that the '#' left at index 0 proves that not even a terminator was written.
	memset(buffer, '#', sizeof(buffer));
	EXPECT_EQ(kordo_snprint_runtime_info_entry_value(buffer, sizeof(buffer), &entry), 0);
	EXPECT_EQ(buffer[0], '#');
}

TEST(RuntimeInfoTest, NullEntryIsAnAssertion)
{
	// In this style the child process starts the test program afresh for this test instead of
	// continuing from a fork, so threads of the parent do not matter.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_DEATH(kordo_runtime_info_get(kordo_runtime_info_begin(), nullptr), "entry != nullptr");
	EXPECT_DEATH(kordo_snprint_runtime_info_entry_value(nullptr, 0, nullptr), "entry != nullptr");
}

// Additions from several threads while another walks the list: every
// entry appears once, whole, and a walk sees a prefix of the final list.
TEST(RuntimeInfoTest, ConcurrentAdditionsAndWalks)
{
	const size_t first = RuntimeInfo::size();
	constexpr int writers = 4;
	constexpr int perWriter = 2000;
	std::atomic<bool> done(false);
	std::thread reader([&]() {
		while (!done.load(std::memory_order_acquire)) {
			// The end is taken once for each walk, so entries added meanwhile wait for the next
			// pass and the loop cannot chase the writers.
			void *end = kordo_runtime_info_end();
			for (void *it = kordo_runtime_info_begin(); it != end; it = kordo_runtime_info_advance(it)) {
				kordo_runtime_info_entry_t entry;
				kordo_runtime_info_get(it, &entry);
				// In a lambda a fatal assertion returns from the lambda only: the reader stops,
				// and the test still joins it.
				ASSERT_NE(entry.name, nullptr);
				ASSERT_NE(entry.units, nullptr);
			}
		}
	});
	std::vector<std::thread> threads;
	// Writer w adds the values 0 to 1999 in order under its own name, "w0" to "w3", so each entry
	// tells who added it and when in that writer's sequence.
	for (int w = 0; w < writers; w++) {
		threads.emplace_back([w]() {
			for (int i = 0; i < perWriter; i++)
				RuntimeInfo::addEntry("w" + std::to_string(w), "stress", (unsigned int) i, "n");
		});
	}
	for (std::thread &thread : threads)
		thread.join();
	// Set only after the writers are joined, so the reader keeps walking while they add.
	done.store(true, std::memory_order_release);
	reader.join();

	// The value expected next from each writer. Writers may interleave freely: w0:0, w1:0, w0:1
	// passes, but a lost, repeated or swapped entry breaks its writer's count.
	std::vector<int> next(writers, 0);
	for (const RuntimeInfoTest::Entry &entry : RuntimeInfoTest::entries(first)) {
		// The name holds a single digit, so "w2" gives 2; more than ten writers would need real
		// parsing.
		const int w = entry.name[1] - '0';
		ASSERT_GE(w, 0);
		ASSERT_LT(w, writers);
		// Each writer's entries keep its order.
		EXPECT_EQ(entry.value, std::to_string(next[w]++));
	}
	// Catches entries missing at the end of a sequence, which the comparison in the loop cannot
	// notice.
	for (int w = 0; w < writers; w++)
		EXPECT_EQ(next[w], perWriter);
}

// Last: afterwards nothing may read the registry.
TEST(RuntimeInfoTest, ShutdownReleasesEveryText)
{
	RuntimeInfoEssentials::shutdown();
	// Left uninitialized: the nulls checked below have to be written by getEntryContents. Index 0
	// held the version text before the shutdown.
	kordo_runtime_info_entry_t entry;
	RuntimeInfo::getEntryContents(0, &entry);
	EXPECT_EQ(entry.name, nullptr);
	EXPECT_EQ(entry.text, nullptr);
}
