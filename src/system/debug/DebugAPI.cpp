/*
 * Lets a program inspect and switch the runtime's CPUs through C functions that forward to
 * CPUManager, NUMAManager or the calling worker's CPU. Enumeration starts with kordo_cpus_begin,
 * reads through the get functions and moves with kordo_cpus_advance until null. The iterator is a
 * heap-allocated list position, released by skipUninitialized when the end is reached. CPUs are
 * named in two ways: by system id, which the enable, disable and status calls take, and by index,
 * which the virtual calls return.
 */
#include <cassert>

#include "executors/threads/CPUManager.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "hardware/places/CPU.hpp"
#include "kordo/cpu.h"
#include "kordo/debug.h"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"
#include "memory/numa/NUMAManager.hpp"

#define KORDO_EXPORT __attribute__((visibility("default")))

namespace {
	//! A CPU iterator: a position in the CPU manager's list, which never
	//! changes once the runtime has started.
	typedef size_t cpu_iterator_t;

	//! From *it on, the first CPU that was ever initialised: the iterator
	//! stays at it, or is released at the end of the list (null result).
	cpu_iterator_t *skipUninitialized(cpu_iterator_t *it)
	{
		assert(it != nullptr);
		const std::vector<CPU *> &cpus = CPUManager::getCPUListReference();
		// Null entries and uninitialised CPUs are both passed over: in a list of null,
		// uninitialised, enabled, a start at 0 stops at 2, and a start at 3 equals the size and
		// ends the enumeration.
		while (*it < cpus.size()) {
			CPU *cpu = cpus[*it];
			if (cpu != nullptr && cpu->getActivationStatus().load(std::memory_order_seq_cst) != CPU::uninitialized_status)
				return it;
			++*it;
		}
		// Matches the newObject in kordo_cpus_begin. The caller's old pointer is dead from here
		// on, so only the null result may be used.
		MemoryAllocator::deleteObject(it);
		return nullptr;
	}

	// Accepts only a non-null iterator from begin or advance: those stop at a non-null entry
	// inside the list, which is what the asserts rely on.
	CPU *cpuAt(void *cpuIterator)
	{
		cpu_iterator_t *it = (cpu_iterator_t *) cpuIterator;
		assert(it != 0 && "it != 0");
		const std::vector<CPU *> &cpus = CPUManager::getCPUListReference();
		assert(*it < cpus.size());
		CPU *cpu = cpus[*it];
		assert(cpu != 0 && "cpu != 0");
		return cpu;
	}

	CPU *currentCPU()
	{
		WorkerThread *currentThread = WorkerThread::getCurrentWorkerThread();
		if (currentThread == nullptr)
			return nullptr;
		CPU *cpu = currentThread->getComputePlace();
		assert(cpu != 0 && "currentCPU != 0");
		return cpu;
	}
}

extern "C" {

KORDO_EXPORT void kordo_wait_for_full_initialization(void)
{
	while (!CPUManager::hasFinishedInitialization()) {
		// Deliberately no yield: the caller asked to spin.
	}
}

KORDO_EXPORT unsigned int kordo_get_num_cpus(void)
{
	return (unsigned int) CPUManager::getAvailableCPUs();
}

KORDO_EXPORT unsigned int kordo_get_total_num_cpus(void)
{
	return (unsigned int) CPUManager::getTotalCPUs();
}

KORDO_EXPORT long kordo_get_current_system_cpu(void)
{
	CPU *cpu = currentCPU();
	// A thread that is not a worker gets 0, the same answer as a CPU whose system id is 0.
	return (cpu == nullptr) ? 0 : (long) cpu->getSystemCPUId();
}

KORDO_EXPORT unsigned int kordo_get_current_virtual_cpu(void)
{
	CPU *cpu = currentCPU();
	return (cpu == nullptr) ? 0 : (unsigned int) cpu->getIndex();
}

KORDO_EXPORT int kordo_enable_cpu(long systemCPUId)
{
	return CPUManager::enable((size_t) systemCPUId);
}

KORDO_EXPORT int kordo_disable_cpu(long systemCPUId)
{
	return CPUManager::disable((size_t) systemCPUId);
}

KORDO_EXPORT kordo_cpu_status_t kordo_get_cpu_status(long systemCPUId)
{
	// A number the CPU manager has no CPU for is answered, not asserted:
	// the program may well ask about a CPU outside the machine.
	CPU *cpu = (systemCPUId < 0) ? nullptr : CPUManager::getCPU((size_t) systemCPUId);
	if (cpu == nullptr)
		return kordo_invalid_cpu_status;

	// Read once, so the whole mapping uses one value; the CPU may have changed state by the time
	// the caller looks at the answer.
	CPU::activation_status_t status = cpu->getActivationStatus().load(std::memory_order_seq_cst);
	switch (status) {
		case CPU::uninitialized_status:
			return kordo_uninitialized_cpu;
		case CPU::enabled_status:
			return kordo_enabled_cpu;
		case CPU::enabling_status:
			return kordo_enabling_cpu;
		case CPU::disabled_status:
			return kordo_disabled_cpu;
		case CPU::disabling_status:
			return kordo_disabling_cpu;
		case CPU::lent_status:
			return kordo_lent_cpu;
		case CPU::lending_status:
			return kordo_lending_cpu;
		case CPU::acquired_status:
			return kordo_acquired_cpu;
		case CPU::acquired_enabled_status:
			return kordo_acquired_enabled_cpu;
		case CPU::returned_status:
			return kordo_returned_cpu;
		case CPU::shutting_down_status:
			return kordo_shutting_down_cpu;
		case CPU::shutdown_status:
			return kordo_shutdown_cpu;
	}
	// A string literal's address is never null, so this assert fires whenever it is reached, that
	// is, for a status none of the cases name.
	assert("Unknown CPU status" == 0);
	return kordo_invalid_cpu_status;
}

KORDO_EXPORT void *kordo_cpus_begin(void)
{
	// Answered before anything is allocated, so an empty list leaves no iterator to release.
	if (CPUManager::getCPUListReference().empty())
		return nullptr;
	return skipUninitialized(MemoryAllocator::newObject<cpu_iterator_t>(0));
}

KORDO_EXPORT void *kordo_cpus_end(void)
{
	return nullptr;
}

KORDO_EXPORT void *kordo_cpus_advance(void *cpuIterator)
{
	cpu_iterator_t *it = (cpu_iterator_t *) cpuIterator;
	if (it == nullptr)
		return nullptr;
	// Steps off the current CPU first, or the skip would stop at it again. The position changes in
	// place, so copies of the pointer move along.
	++*it;
	return skipUninitialized(it);
}

KORDO_EXPORT long kordo_cpus_get(void *cpuIterator)
{
	return (long) cpuAt(cpuIterator)->getSystemCPUId();
}

KORDO_EXPORT long kordo_cpus_get_virtual(void *cpuIterator)
{
	return (long) cpuAt(cpuIterator)->getIndex();
}

KORDO_EXPORT long kordo_cpus_get_numa(void *cpuIterator)
{
	return (long) cpuAt(cpuIterator)->getNumaNodeId();
}

KORDO_EXPORT int kordo_is_kmr_enabled(void)
{
	return CPUManager::isKMREnabled();
}

KORDO_EXPORT int kordo_is_numa_tracking_enabled(void)
{
	return NUMAManager::isTrackingEnabled();
}

}
