// The directory's interval map: adding ranges (a table of edge cases and a
// differential test against a byte-level model), walks, flushes and freeing
// a handle's allocations.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "hardware/device/directory/IntervalMap.hpp"

namespace {
	typedef IntervalMap::range_t range_t;

	struct Piece {
		uintptr_t left;
		uintptr_t right;
		//! The tag of the entry it came from (its modified location), or -1
		//! for a fresh entry.
		int origin;

		bool operator==(const Piece &other) const
		{
			return left == other.left && right == other.right && origin == other.origin;
		}
	};

	std::ostream &operator<<(std::ostream &os, const Piece &piece)
	{
		return os << "[" << std::hex << piece.left << "," << piece.right << ")" << std::dec << "<-" << piece.origin;
	}

	std::vector<Piece> pieces(IntervalMap &map)
	{
		std::vector<Piece> result;
		map.forAll([&result](DirectoryEntry &entry) {
			result.push_back(Piece{entry.getLeft(), entry.getRight(), entry.getModifiedLocation()});
		});
		return result;
	}

	//! Marks every entry with a tag (its modified location), so that the
	//! pieces it is split into can be traced to it.
	void tagEntries(IntervalMap &map)
	{
		int tag = 0;
		map.forAll([&tag](DirectoryEntry &entry) { entry.setModified(tag++); });
	}

	struct AddCase {
		const char *name;
		//! Added and tagged (0, 1, ... in address order) before the case.
		std::vector<range_t> initial;
		range_t added;
		std::vector<Piece> expected;
	};

	void PrintTo(const AddCase &c, std::ostream *os)
	{
		*os << c.name;
	}

	class IntervalMapAdd : public ::testing::TestWithParam<AddCase> {
	};

	// Pieces of a split entry carry its tag; gaps get fresh entries.
	TEST_P(IntervalMapAdd, SplitsAtTheEndsAndFillsTheGaps)
	{
		const AddCase &c = GetParam();
		IntervalMap map(3);
		for (const range_t &range : c.initial)
			map.addRange(range);
		tagEntries(map);

		map.addRange(c.added);
		EXPECT_EQ(pieces(map), c.expected);
	}

	INSTANTIATE_TEST_SUITE_P(IntervalMap, IntervalMapAdd, ::testing::Values(
		AddCase{"empty_map", {}, {0x1000, 0x2000}, {{0x1000, 0x2000, -1}}},
		AddCase{"inside_splits_in_three", {{0x1000, 0x2000}}, {0x1800, 0x1900},
			{{0x1000, 0x1800, 0}, {0x1800, 0x1900, 0}, {0x1900, 0x2000, 0}}},
		AddCase{"over_the_right_end", {{0x1000, 0x2000}}, {0x1800, 0x2800},
			{{0x1000, 0x1800, 0}, {0x1800, 0x2000, 0}, {0x2000, 0x2800, -1}}},
		AddCase{"over_the_right_end_already_split", {{0x1000, 0x1800}, {0x1800, 0x2000}}, {0x1800, 0x2800},
			{{0x1000, 0x1800, 0}, {0x1800, 0x2000, 1}, {0x2000, 0x2800, -1}}},
		AddCase{"over_the_left_end", {{0x1000, 0x2000}}, {0x800, 0x1800},
			{{0x800, 0x1000, -1}, {0x1000, 0x1800, 0}, {0x1800, 0x2000, 0}}},
		AddCase{"equal_changes_nothing", {{0x1000, 0x2000}}, {0x1000, 0x2000}, {{0x1000, 0x2000, 0}}},
		AddCase{"covering_fills_both_sides", {{0x1000, 0x2000}}, {0x800, 0x2800},
			{{0x800, 0x1000, -1}, {0x1000, 0x2000, 0}, {0x2000, 0x2800, -1}}},
		AddCase{"bridging_a_gap", {{0x1000, 0x2000}, {0x3000, 0x4000}}, {0x1800, 0x3800},
			{{0x1000, 0x1800, 0}, {0x1800, 0x2000, 0}, {0x2000, 0x3000, -1}, {0x3000, 0x3800, 1}, {0x3800, 0x4000, 1}}},
		AddCase{"several_whole_entries", {{0x1000, 0x1400}, {0x1400, 0x1800}, {0x1c00, 0x2000}}, {0x1000, 0x2000},
			{{0x1000, 0x1400, 0}, {0x1400, 0x1800, 1}, {0x1800, 0x1c00, -1}, {0x1c00, 0x2000, 2}}},
		AddCase{"before_everything", {{0x3000, 0x4000}}, {0x1000, 0x2000}, {{0x1000, 0x2000, -1}, {0x3000, 0x4000, 0}}},
		AddCase{"after_everything", {{0x1000, 0x2000}}, {0x3000, 0x4000}, {{0x1000, 0x2000, 0}, {0x3000, 0x4000, -1}}},
		AddCase{"between_two", {{0x1000, 0x2000}, {0x5000, 0x6000}}, {0x3000, 0x4000},
			{{0x1000, 0x2000, 0}, {0x3000, 0x4000, -1}, {0x5000, 0x6000, 1}}},
		AddCase{"touching_both", {{0x1000, 0x2000}, {0x3000, 0x4000}}, {0x2000, 0x3000},
			{{0x1000, 0x2000, 0}, {0x2000, 0x3000, -1}, {0x3000, 0x4000, 1}}},
		AddCase{"empty_range_on_nothing", {}, {0x1000, 0x1000}, {{0x1000, 0x1004, -1}}},
		AddCase{"empty_range_after_entry", {{0x800, 0x1000}}, {0x1000, 0x1000}, {{0x800, 0x1000, 0}, {0x1000, 0x1004, -1}}},
		// An empty range stands for its four bytes everywhere: inside an
		// entry it splits there, instead of cutting an empty piece and
		// losing the entry's rest.
		AddCase{"empty_range_inside_entry", {{0x1000, 0x2000}}, {0x1800, 0x1800},
			{{0x1000, 0x1800, 0}, {0x1800, 0x1804, 0}, {0x1804, 0x2000, 0}}},
		AddCase{"empty_range_at_entry_start", {{0x1000, 0x2000}}, {0x1000, 0x1000},
			{{0x1000, 0x1004, 0}, {0x1004, 0x2000, 0}}},
		// ... and never overlaps an entry that starts within its four bytes.
		AddCase{"empty_range_just_before_entry", {{0x1002, 0x2000}}, {0x1000, 0x1000},
			{{0x1000, 0x1002, -1}, {0x1002, 0x1004, 0}, {0x1004, 0x2000, 0}}}),
	[](const ::testing::TestParamInfo<AddCase> &info) { return std::string(info.param.name); });

	// A new entry is valid on the host only, homed there, unmodified.
	TEST(IntervalMap, FreshEntryIsValidOnTheHostOnly)
	{
		IntervalMap map(3);
		map.addRange(range_t(0x1000, 0x2000));
		map.forAll([](DirectoryEntry &entry) {
			EXPECT_TRUE(entry.isValid(0));
			EXPECT_TRUE(entry.isInvalid(1));
			EXPECT_TRUE(entry.isInvalid(2));
			EXPECT_EQ(entry.getModifiedLocation(), DirectoryEntry::NOT_MODIFIED);
			EXPECT_EQ(entry.getHome(), 0);
			EXPECT_FALSE(entry.getNoFlush());
			EXPECT_EQ(entry.getDeviceAllocation(1), nullptr);
		});
	}

	// The walk starts only at an entry that begins exactly at the range's
	// first address and stops before one that ends beyond it.
	TEST(IntervalMap, ApplyVisitsWholeEntriesFromAnExactStart)
	{
		IntervalMap map(2);
		map.addRange(range_t(0x1000, 0x2000));
		map.addRange(range_t(0x2000, 0x3000));
		map.addRange(range_t(0x3000, 0x4000));

		struct WalkCase {
			range_t range;
			std::vector<uintptr_t> visited;
		};
		const WalkCase cases[] = {
			{{0x1000, 0x4000}, {0x1000, 0x2000, 0x3000}},
			{{0x1000, 0x3800}, {0x1000, 0x2000}},
			{{0x1800, 0x4000}, {}},
			{{0x2000, 0x3000}, {0x2000}},
			{{0x5000, 0x6000}, {}},
		};
		for (const WalkCase &c : cases) {
			std::vector<uintptr_t> visited;
			EXPECT_TRUE(map.applyToRange(c.range, [&visited](DirectoryEntry &entry) {
				visited.push_back(entry.getLeft());
				return true;
			}));
			EXPECT_EQ(visited, c.visited) << std::hex << c.range.first << "," << c.range.second;
		}

		int calls = 0;
		EXPECT_FALSE(map.applyToRange(range_t(0x1000, 0x4000), [&calls](DirectoryEntry &) {
			calls++;
			return calls < 2;
		}));
		EXPECT_EQ(calls, 2);

		IntervalMap empty(2);
		EXPECT_TRUE(empty.applyToRange(range_t(0x1000, 0x2000), [](DirectoryEntry &) { return false; }));
	}

	// A no-flush entry survives exactly one flush; others go when their home
	// matches the filter (any home for -1).
	TEST(IntervalMap, FlushKeepsNoFlushOnceAndFiltersByHome)
	{
		IntervalMap map(3);
		map.addRange(range_t(0x1000, 0x2000));
		map.addRange(range_t(0x2000, 0x3000));
		map.addRange(range_t(0x3000, 0x4000));
		map.applyToRange(range_t(0x1000, 0x2000), [](DirectoryEntry &entry) {
			entry.setNoFlushState(true);
			return true;
		});
		map.applyToRange(range_t(0x2000, 0x3000), [](DirectoryEntry &entry) {
			entry.setHome(2);
			return true;
		});

		map.remRangeOnFlush(DataAccessRegion((void *) 0x1000, 0x3000), 0);
		std::vector<uintptr_t> lefts;
		map.forAll([&lefts](DirectoryEntry &entry) { lefts.push_back(entry.getLeft()); });
		EXPECT_EQ(lefts, (std::vector<uintptr_t>{0x1000, 0x2000}));
		map.forAll([](DirectoryEntry &entry) { EXPECT_FALSE(entry.getNoFlush()); });

		map.remRangeOnFlush(DataAccessRegion((void *) 0x1000, 0x3000), 0);
		lefts.clear();
		map.forAll([&lefts](DirectoryEntry &entry) { lefts.push_back(entry.getLeft()); });
		EXPECT_EQ(lefts, (std::vector<uintptr_t>{0x2000}));

		// From the exact start only, like the walk.
		map.remRangeOnFlush(DataAccessRegion((void *) 0x1000, 0x3000), -1);
		EXPECT_EQ(map.size(), 1u);
		map.remRangeOnFlush(DataAccessRegion((void *) 0x2000, 0x2000), -1);
		EXPECT_TRUE(map.empty());
	}

	// freeAllocationsForHandle drops an allocation only where the data
	// lives elsewhere too and nothing else needs it there.
	TEST(IntervalMap, FreeAllocationsKeepsWhatIsNeeded)
	{
		struct FreeCase {
			const char *name;
			DirectoryEntry::STATUS host;
			DirectoryEntry::STATUS device;
			bool modifiedOnDevice;
			bool untouchable;
			bool dropped;
		};
		const FreeCase cases[] = {
			{"also_on_host", DirectoryEntry::VALID, DirectoryEntry::VALID, false, false, true},
			{"invalid_there", DirectoryEntry::VALID, DirectoryEntry::INVALID, false, false, true},
			{"untouchable", DirectoryEntry::VALID, DirectoryEntry::VALID, false, true, false},
			{"modified_there", DirectoryEntry::INVALID, DirectoryEntry::VALID, true, false, false},
			{"only_valid_copy", DirectoryEntry::INVALID, DirectoryEntry::VALID, false, false, false},
			{"copy_on_its_way", DirectoryEntry::VALID, DirectoryEntry::PENDING_TO_VALID, false, false, false},
		};
		for (const FreeCase &c : cases) {
			IntervalMap map(2);
			map.addRange(range_t(0x1000, 0x2000));
			int released = 0;
			auto allocation = std::make_shared<DeviceAllocation>(
				DataAccessRegion((void *) 0x1000, 0x1000), DataAccessRegion((void *) 0x90000, 0x1000), [&released]() { released++; });
			map.applyToRange(range_t(0x1000, 0x2000), [&](DirectoryEntry &entry) {
				entry.setDeviceAllocation(1, allocation);
				entry.setStatus(0, c.host);
				entry.setStatus(1, c.device);
				if (c.modifiedOnDevice)
					entry.setModified(1);
				return true;
			});
			IntervalMap::allocation_list_t untouchable;
			if (c.untouchable)
				untouchable.push_back(allocation);
			allocation.reset();

			map.freeAllocationsForHandle(1, untouchable);
			bool hasAllocation = false;
			map.forAll([&hasAllocation](DirectoryEntry &entry) { hasAllocation = (entry.getDeviceAllocation(1) != nullptr); });
			EXPECT_EQ(hasAllocation, !c.dropped) << c.name;
			EXPECT_EQ(released, (c.dropped && !c.untouchable) ? 1 : 0) << c.name;
		}
	}

	// addRange against a model of every byte: which entry-state covers it.
	// After each addition: entries are disjoint and keyed by their left
	// ends, the requested range (four bytes for an empty one) is covered by
	// whole entries, the pieces of a split entry carry copies of its whole
	// state, gaps got fresh entries, and nothing outside the range changed.
	TEST(IntervalMap, RandomAdditionsMatchAByteModel)
	{
		const uintptr_t base = 0x10000;
		const size_t space = 512;
		const unsigned seeds[] = {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233};

		for (unsigned seed : seeds) {
			std::mt19937 random(seed);
			IntervalMap map(4);
			// Byte -> tag of the state covering it; -1: no entry.
			std::vector<int> model(space + 8, -1);
			int nextTag = 0;

			// Every state field follows from the tag, so a copied piece shows.
			auto stamp = [](DirectoryEntry &entry, int tag) {
				entry.setModified(tag);
				entry.setHome(tag % 4);
				entry.setNoFlushState(tag % 2 == 1);
				entry.setStatus(1, (DirectoryEntry::STATUS) (tag % 3));
				entry.setStatus(3, (DirectoryEntry::STATUS) ((tag / 3) % 3));
			};
			auto stamped = [](const DirectoryEntry &entry, int tag) {
				return entry.getModifiedLocation() == tag && entry.getHome() == tag % 4
					&& entry.getNoFlush() == (tag % 2 == 1) && entry.getStatus(1) == (DirectoryEntry::STATUS) (tag % 3)
					&& entry.getStatus(3) == (DirectoryEntry::STATUS) ((tag / 3) % 3);
			};

			for (int step = 0; step < 1500; step++) {
				const size_t first = random() % space;
				const size_t length = (random() % 10 == 0) ? 0 : 1 + random() % 64;
				const size_t last = std::min(space, first + length);
				const size_t coveredEnd = (first == last) ? first + 4 : last;

				std::vector<Piece> before = pieces(map);
				map.addRange(range_t(base + first, base + last));
				SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step)
					+ " range [" + std::to_string(first) + "," + std::to_string(last) + ")");

				std::vector<int> seen(space + 8, -2);
				uintptr_t previousRight = 0;
				bool consistent = true;
				map.forAll([&](DirectoryEntry &entry) {
					const size_t left = entry.getLeft() - base;
					const size_t right = entry.getRight() - base;
					consistent = consistent && (entry.getLeft() >= previousRight) && (left < right) && (right <= space + 8);
					previousRight = entry.getRight();
					// No entry crosses an end of the range.
					consistent = consistent && !(left < first && first < right) && !(left < coveredEnd && coveredEnd < right);

					const int origin = entry.getModifiedLocation();
					if (origin == -1) {
						// A fresh entry fills a gap inside the range: new bytes only.
						consistent = consistent && (first <= left) && (right <= coveredEnd);
						consistent = consistent && entry.isValid(0) && entry.isInvalid(1) && entry.getHome() == 0;
						const int tag = nextTag++;
						stamp(entry, tag);
						for (size_t byte = left; byte < right; byte++) {
							consistent = consistent && (model[byte] == -1);
							model[byte] = tag;
							seen[byte] = tag;
						}
					} else {
						consistent = consistent && stamped(entry, origin);
						for (size_t byte = left; byte < right; byte++) {
							consistent = consistent && (model[byte] == origin);
							seen[byte] = origin;
						}
					}
				});
				ASSERT_TRUE(consistent) << ::testing::PrintToString(before) << " -> " << ::testing::PrintToString(pieces(map));

				size_t uncovered = 0, changedOutside = 0;
				for (size_t byte = 0; byte < space + 8; byte++) {
					if (byte >= first && byte < coveredEnd)
						uncovered += (seen[byte] < 0);
					else
						changedOutside += ((seen[byte] == -2 ? -1 : seen[byte]) != model[byte]);
				}
				ASSERT_EQ(uncovered, 0u) << "bytes of the range without an entry";
				ASSERT_EQ(changedOutside, 0u) << "bytes outside the range changed";
				// Entries that do not meet the range are untouched.
				std::set<range_t> after;
				map.forAll([&after](DirectoryEntry &entry) { after.insert(entry.getRange()); });
				size_t lost = 0;
				for (const Piece &piece : before) {
					const size_t left = piece.left - base, right = piece.right - base;
					if (right <= first || left >= coveredEnd)
						lost += (after.count(range_t(piece.left, piece.right)) == 0);
				}
				ASSERT_EQ(lost, 0u) << "entries outside the range changed";
			}
		}
	}
}
