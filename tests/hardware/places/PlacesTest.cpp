/*
 * Checks how places hold one another and what they report: a compute place finds its memory places
 * by index, and a NUMA place finds its CPUs by the index they had on insertion. Further tests
 * cover a CPU's one-task successor slot and the directory's own memory place.
 */
#include <gtest/gtest.h>

#include <vector>

#include "hardware/places/CPUPlace.hpp"
#include "hardware/places/MemoryPlace.hpp"
#include "hardware/places/NUMAPlace.hpp"
#include "memory/directory/Directory.hpp"

class Task;

TEST(Places, MemoryPlaceLinksByIndex)
{
	ComputePlace place(0, kordo_fpga_device);
	MemoryPlace two(2, kordo_host_device), zero(0, kordo_host_device), one(1, kordo_host_device);
	// Added as 2, 0, 1, so the ascending results below cannot come from insertion order.
	for (MemoryPlace *memory : {&two, &zero, &one})
		place.addMemoryPlace(memory);
	EXPECT_EQ(place.getMemoryPlacesIndexes(), (std::vector<int>{0, 1, 2}));
	EXPECT_EQ(place.getMemoryPlaces(), (std::vector<MemoryPlace *>{&zero, &one, &two}));
	EXPECT_EQ(place.getMemoryPlace(3), nullptr);

	// A second place with the same index replaces the first.
	MemoryPlace otherOne(1, kordo_host_device);
	place.addMemoryPlace(&otherOne);
	EXPECT_EQ(place.getMemoryPlacesCount(), 3u);
	EXPECT_EQ(place.getMemoryPlace(1), &otherOne);
}

TEST(Places, NUMAPlaceKeepsIndexAtInsertion)
{
	NUMAPlace numa(0, 4);
	CPUPlace cpu(7);
	numa.addComputePlace(&cpu);
	cpu.setIndex(-1);
	EXPECT_EQ(numa.getComputePlaceIndexes(), (std::vector<int>{7}));
	EXPECT_EQ(numa.getComputePlace(7), &cpu);
	EXPECT_EQ(numa.getComputePlace(-1), nullptr);
	EXPECT_EQ(numa.getOsIndex(), 4);
	EXPECT_EQ(numa.getType(), kordo_host_device);
	EXPECT_EQ(cpu.getType(), kordo_host_device);
}

TEST(Places, FirstSuccessorSlot)
{
	CPUPlace cpu(0);
	// The addresses are only stored and compared, so Task can stay incomplete.
	Task *first = reinterpret_cast<Task *>(0x1000);
	Task *second = reinterpret_cast<Task *>(0x2000);
	cpu.setFirstSuccessor(nullptr);
	cpu.setFirstSuccessor(first);
	EXPECT_EQ(cpu.getFirstSuccessor(), first);
	// The death test runs in a child process, so here the slot still holds first and must be
	// emptied before second goes in.
	EXPECT_DEATH(cpu.setFirstSuccessor(second), "task == nullptr \\|\\| _firstSuccessor == nullptr");
	cpu.setFirstSuccessor(nullptr);
	cpu.setFirstSuccessor(second);
	EXPECT_EQ(cpu.getFirstSuccessor(), second);
}

TEST(Places, DirectoryMemoryPlace)
{
	const MemoryPlace *directory = Directory::getDirectoryMemoryPlace();
	EXPECT_EQ(directory->getIndex(), -42);
	EXPECT_EQ(directory->getType(), kordo_host_device);
	EXPECT_EQ(directory->getAddressSpace(), nullptr);
}
