// The reduction state on its own: slots by holder, the region's storage as
// a slot, combination and the counting of pieces.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <set>
#include <vector>

#include "HostEnvironment.hpp"
#include "dependencies/linear-regions-fragmented/ReductionInfo.hpp"

using namespace DependencyTest;

namespace {
	::testing::Environment *const host = ::testing::AddGlobalTestEnvironment(new HostEnvironment());

	int initializations = 0;

	void initializeSum(void *priv, void *, size_t size)
	{
		initializations++;
		memset(priv, 0, size);
	}

	void combineSum(void *out, void *in, size_t size)
	{
		for (size_t i = 0; i < size / sizeof(int64_t); i++)
			((int64_t *) out)[i] += ((int64_t *) in)[i];
	}

	const reduction_type_and_operator_index_t longSum = RED_TYPE_LONG_LONG + RED_OP_ADDITION;
	// Outside the built-in range: a user-defined reduction.
	const reduction_type_and_operator_index_t userDefined = 20000;

	class ReductionInfoTest : public ::testing::Test {
	protected:
		alignas(64) int64_t _region[4] = {100, 200, 300, 400};
		// Stand-ins for tasks: only their addresses matter.
		char _taskA, _taskB, _taskC;

		void SetUp() override
		{
			initializations = 0;
		}

		DataAccessRegion whole()
		{
			return DataAccessRegion(_region, sizeof(_region));
		}

		DataAccessRegion half(int which)
		{
			return DataAccessRegion(_region + 2 * which, sizeof(_region) / 2);
		}

		int64_t *storage(ReductionInfo &info, size_t slot)
		{
			return (int64_t *) info.getFreeSlotStorage(slot).getStartAddress();
		}

		static ReductionInfo::reduction_slot_set_t slots(std::initializer_list<size_t> indices)
		{
			ReductionInfo::reduction_slot_set_t set(ReductionInfo::getMaxSlots());
			for (size_t index : indices)
				ReductionInfo::setSlot(set, index);
			return set;
		}
	};

	TEST(ReductionSpecific, BuiltinIndexes)
	{
		const struct {
			reduction_type_and_operator_index_t index;
			bool builtin;
		} cases[] = {
			{RED_TYPE_INT + RED_OP_ADDITION, true},
			{RED_TYPE_BOOLEAN + RED_OP_MINIMUM, true},
			{RED_TYPE_CHAR + RED_OP_ADDITION, true},
			{RED_TYPE_INT + NUM_RED_OPS, false},
			{999, false},
			{NUM_RED_TYPES, false},
			{-6000, false},
		};
		for (const auto &c : cases)
			EXPECT_EQ(isBuiltinReduction(c.index), c.builtin) << c.index;
	}

	TEST_F(ReductionInfoTest, HolderKeepsItsSlotAndAFreedSlotKeepsItsValue)
	{
		ReductionInfo info(whole(), longSum, initializeSum, combineSum);
		size_t slot = info.getFreeSlotIndex(&_taskA);
		EXPECT_EQ(slot, 0u);
		int64_t *privateCopy = storage(info, slot);
		EXPECT_EQ(privateCopy[0], 0);
		// Every piece of the holder's accesses shares the slot.
		EXPECT_EQ(info.getFreeSlotIndex(&_taskA), slot);
		privateCopy[0] = 7;

		// A second holder at the same time gets a slot of its own.
		size_t other = info.getFreeSlotIndex(&_taskB);
		EXPECT_NE(other, slot);
		EXPECT_NE(storage(info, other), privateCopy);

		info.releaseSlotsInUse(&_taskA);
		// A second release of the same holder (another piece) changes nothing.
		info.releaseSlotsInUse(&_taskA);
		EXPECT_EQ(info.getFreeSlotIndex(&_taskC), slot);
		EXPECT_EQ(storage(info, slot), privateCopy);
		EXPECT_EQ(privateCopy[0], 7) << "a freed slot keeps its partial value";
		EXPECT_EQ(initializations, 2) << "storage is initialised once per slot";

		info.releaseSlotsInUse(&_taskB);
		info.releaseSlotsInUse(&_taskC);
		// The most recently freed slot comes first.
		EXPECT_EQ(info.getFreeSlotIndex(&_taskA), slot);
		info.releaseSlotsInUse(&_taskA);
	}

	TEST_F(ReductionInfoTest, MoreHoldersThanCPUsGetSlotsOfTheirOwn)
	{
		// Blocked tasks keep their slots, so holders may outnumber the CPUs.
		ReductionInfo info(whole(), longSum, initializeSum, combineSum);
		const size_t holders = ReductionInfo::getMaxSlots() + 3;
		std::vector<char> tasks(holders);
		std::set<int64_t *> storages;
		ReductionInfo::reduction_slot_set_t used(ReductionInfo::getMaxSlots());
		for (size_t i = 0; i < holders; i++) {
			size_t slot = info.getFreeSlotIndex(&tasks[i]);
			ReductionInfo::setSlot(used, slot);
			int64_t *privateCopy = storage(info, slot);
			privateCopy[0] = 1;
			storages.insert(privateCopy);
		}
		EXPECT_EQ(storages.size(), holders);
		EXPECT_EQ(used.count(), holders);
		for (size_t i = 0; i < holders; i++)
			info.releaseSlotsInUse(&tasks[i]);
		info.makeOriginalStorageRegionAvailable(whole());
		EXPECT_TRUE(info.combineRegion(whole(), used, true, false));
		EXPECT_EQ(_region[0], (int64_t) (100 + holders));
	}

	TEST_F(ReductionInfoTest, BuiltinReductionGetsTheRegionAsASlot)
	{
		ReductionInfo info(whole(), longSum, initializeSum, combineSum);
		// In pieces: only the last one makes the storage a slot.
		info.makeOriginalStorageRegionAvailable(half(0));
		EXPECT_EQ(info.getSlotCount(), 0u);
		info.makeOriginalStorageRegionAvailable(half(1));
		EXPECT_EQ(info.getSlotCount(), 1u);

		size_t slot = info.getFreeSlotIndex(&_taskA);
		EXPECT_EQ(storage(info, slot), _region);
		EXPECT_EQ(initializations, 0) << "the region's contents are the initial value";
		_region[1] += 5;

		// A private slot beside it, then the combination into the region,
		// which skips the region's own slot and ends once.
		size_t privateSlot = info.getFreeSlotIndex(&_taskB);
		EXPECT_NE(privateSlot, slot);
		storage(info, privateSlot)[0] = 3;
		info.releaseSlotsInUse(&_taskA);
		info.releaseSlotsInUse(&_taskB);
		ReductionInfo::reduction_slot_set_t used = slots({slot, privateSlot});
		EXPECT_FALSE(info.combineRegion(half(0), used, true, false));
		EXPECT_TRUE(info.combineRegion(half(1), used, true, false));
		EXPECT_EQ(_region[0], 103);
		EXPECT_EQ(_region[1], 205);
		EXPECT_EQ(_region[2], 300);
	}

	TEST_F(ReductionInfoTest, UserDefinedReductionNeverUsesTheRegion)
	{
		ReductionInfo info(whole(), userDefined, initializeSum, combineSum);
		info.makeOriginalStorageRegionAvailable(whole());
		EXPECT_EQ(info.getSlotCount(), 0u);
		size_t slot = info.getFreeSlotIndex(&_taskA);
		EXPECT_NE(storage(info, slot), _region);
		EXPECT_EQ(initializations, 1);
		storage(info, slot)[3] = 1;
		info.releaseSlotsInUse(&_taskA);
		ReductionInfo::reduction_slot_set_t used = slots({slot});
		EXPECT_TRUE(info.combineRegion(whole(), used, true, false));
		EXPECT_EQ(_region[3], 401);
	}

	TEST_F(ReductionInfoTest, PrivateCombinationAggregatesIntoOneSlot)
	{
		ReductionInfo info(whole(), longSum, initializeSum, combineSum);
		size_t first = info.getFreeSlotIndex(&_taskA);
		size_t second = info.getFreeSlotIndex(&_taskB);
		storage(info, first)[0] = 1;
		storage(info, second)[0] = 2;
		storage(info, second)[3] = 4;
		info.releaseSlotsInUse(&_taskA);
		info.releaseSlotsInUse(&_taskB);

		ReductionInfo::reduction_slot_set_t used = slots({first, second});
		EXPECT_FALSE(info.combineRegion(whole(), used, false, false));
		EXPECT_EQ(used, slots({first})) << "the lowest slot aggregates";
		EXPECT_EQ(_region[0], 100) << "nothing reaches the region before it is free";

		info.makeOriginalStorageRegionAvailable(whole());
		EXPECT_TRUE(info.combineRegion(whole(), used, true, true));
		EXPECT_EQ(_region[0], 103);
		EXPECT_EQ(_region[3], 404);
	}

	// The region becomes a slot once the access that built the state may
	// write; a piece that joined it may still combine privately, waiting for
	// its own write satisfiability.  What was accumulated in the region's own
	// slot is there already: aggregating it into a private slot added it to
	// the region a second time.
	TEST_F(ReductionInfoTest, RegionSlotIsNeverCombinedPrivately)
	{
		for (bool withPrivateSlot : {true, false}) {
			SCOPED_TRACE(withPrivateSlot ? "beside a private slot" : "alone");
			_region[0] = 100;
			ReductionInfo info(whole(), longSum, initializeSum, combineSum);
			size_t privateSlot = ReductionInfo::reduction_slot_set_t::npos;
			if (withPrivateSlot) {
				privateSlot = info.getFreeSlotIndex(&_taskA);
				storage(info, privateSlot)[0] = 3;
			}
			info.makeOriginalStorageRegionAvailable(whole());
			size_t regionSlot = info.getFreeSlotIndex(&_taskB);
			ASSERT_EQ(storage(info, regionSlot), _region);
			_region[0] += 5;
			info.releaseSlotsInUse(&_taskA);
			info.releaseSlotsInUse(&_taskB);

			ReductionInfo::reduction_slot_set_t used = withPrivateSlot ? slots({privateSlot, regionSlot}) : slots({regionSlot});
			EXPECT_FALSE(info.combineRegion(whole(), used, false, false));
			EXPECT_EQ(_region[0], 105);
			EXPECT_TRUE(info.combineRegion(whole(), used, true, true));
			EXPECT_EQ(_region[0], withPrivateSlot ? 108 : 105);
		}
	}

	// A piece that combines privately and later into the region used to be
	// counted twice: the private count reached zero while the other piece's
	// task still accumulated, and its slot storage was freed under it.
	TEST_F(ReductionInfoTest, PieceCombinedTwiceIsCountedOnce)
	{
		ReductionInfo info(whole(), longSum, initializeSum, combineSum);
		size_t first = info.getFreeSlotIndex(&_taskA);
		size_t second = info.getFreeSlotIndex(&_taskC);
		storage(info, first)[0] = 1;
		storage(info, second)[0] = 1;
		info.releaseSlotsInUse(&_taskA);
		info.releaseSlotsInUse(&_taskC);
		ReductionInfo::reduction_slot_set_t firstHalf = slots({first, second});
		EXPECT_FALSE(info.combineRegion(half(0), firstHalf, false, false));

		// Another task goes on accumulating over the second half.
		size_t slot = info.getFreeSlotIndex(&_taskB);
		EXPECT_EQ(slot, second) << "not the aggregating slot";
		int64_t *privateCopy = storage(info, slot);
		privateCopy[2] = 10;

		info.makeOriginalStorageRegionAvailable(whole());
		EXPECT_FALSE(info.combineRegion(half(0), firstHalf, true, true));
		EXPECT_EQ(_region[0], 102);

		// Its storage is still there and still its own.
		EXPECT_EQ(storage(info, slot), privateCopy);
		privateCopy[3] = 20;
		info.releaseSlotsInUse(&_taskB);
		ReductionInfo::reduction_slot_set_t secondHalf = slots({slot});
		EXPECT_TRUE(info.combineRegion(half(1), secondHalf, true, false));
		EXPECT_EQ(_region[2], 310);
		EXPECT_EQ(_region[3], 420);
	}

	TEST_F(ReductionInfoTest, SlotSetsWidenWhenMerged)
	{
		ReductionInfo::reduction_slot_set_t narrow(2);
		narrow.set(1);
		ReductionInfo::reduction_slot_set_t wide(2);
		ReductionInfo::setSlot(wide, 9);
		EXPECT_EQ(wide.size(), 10u);

		ReductionInfo::reduction_slot_set_t target = narrow;
		ReductionInfo::mergeSlotSets(target, wide);
		EXPECT_EQ(target.size(), 10u);
		EXPECT_TRUE(target[1] && target[9]);
		EXPECT_EQ(target.count(), 2u);

		// The wider target keeps its width.
		ReductionInfo::mergeSlotSets(wide, narrow);
		EXPECT_EQ(wide.size(), 10u);
		EXPECT_TRUE(wide[1] && wide[9]);
	}
}
