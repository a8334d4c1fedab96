#include <cassert>

#include "DefaultCPUActivation.hpp"
#include "executors/threads/CPUManager.hpp"
#include "executors/threads/ThreadManager.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "system/TrackingPoints.hpp"

namespace {
	inline bool transition(std::atomic<CPU::activation_status_t> &status, CPU::activation_status_t from, CPU::activation_status_t to)
	{
		return status.compare_exchange_strong(from, to, std::memory_order_seq_cst);
	}

	// The worker on a disabled CPU gives the CPU up; true when it must park,
	// false when it took the CPU back from an enable that came meanwhile
	// (then it applies the transitions again).
	inline bool vacate(CPU *cpu)
	{
		std::atomic<bool> &vacancy = cpu->getVacancy();
		// Release (seq_cst): pairs with the exchange of whoever takes the
		// token next, which then sees this worker's writes to the CPU.  Also
		// ordered before the status read, against the enable's CAS and
		// exchange (see the class comment).
		vacancy.store(true, std::memory_order_seq_cst);
		if (cpu->getActivationStatus().load(std::memory_order_seq_cst) == CPU::disabled_status)
			return true;
		// Acquire (seq_cst): pairs with the give-back store that this
		// exchange reads, this worker's own or that of a worker the token
		// passed to meanwhile.
		return !vacancy.exchange(false, std::memory_order_seq_cst);
	}
}

bool DefaultCPUActivation::claimVacancy(CPU *cpu)
{
	assert(cpu != nullptr);
	// Acquire (seq_cst): pairs with the give-back store of the worker that
	// parked last on the CPU.
	return cpu->getVacancy().exchange(false, std::memory_order_seq_cst);
}

bool DefaultCPUActivation::acceptsWork(CPU *cpu)
{
	assert(cpu != nullptr);
	CPU::activation_status_t status = cpu->getActivationStatus().load(std::memory_order_seq_cst);
	switch (status) {
		case CPU::enabled_status:
		case CPU::enabling_status:
			return true;
		case CPU::uninitialized_status:
		case CPU::disabled_status:
		case CPU::disabling_status:
		case CPU::shutdown_status:
			return false;
		default:
			assert(false && "unreachable CPU activation status");
			return false;
	}
}

bool DefaultCPUActivation::enable(size_t systemCPUId)
{
	CPU *cpu = CPUManager::getCPU(systemCPUId);
	if (cpu == nullptr)
		return false;

	cpu->initializeIfNeeded();

	std::atomic<CPU::activation_status_t> &status = cpu->getActivationStatus();
	while (true) {
		CPU::activation_status_t current = status.load(std::memory_order_seq_cst);
		switch (current) {
			case CPU::enabled_status:
			case CPU::enabling_status:
				return true;
			case CPU::disabled_status:
				if (transition(status, current, CPU::enabling_status)) {
					// A worker resumed for an earlier enable may still be on
					// its way: it holds the CPU and will see enabling.
					if (claimVacancy(cpu))
						ThreadManager::resumeIdle(cpu, false, false);
					return true;
				}
				break;
			case CPU::disabling_status:
				if (transition(status, current, CPU::enabled_status))
					return true;
				break;
			case CPU::shutdown_status:
				return false;
			default:
				assert(false && "unexpected CPU activation status in enable");
				return false;
		}
	}
}

bool DefaultCPUActivation::disable(size_t systemCPUId)
{
	CPU *cpu = CPUManager::getCPU(systemCPUId);
	if (cpu == nullptr)
		return false;

	std::atomic<CPU::activation_status_t> &status = cpu->getActivationStatus();
	while (true) {
		CPU::activation_status_t current = status.load(std::memory_order_seq_cst);
		switch (current) {
			case CPU::enabled_status:
				if (transition(status, current, CPU::disabling_status))
					return true;
				break;
			case CPU::enabling_status:
				if (transition(status, current, CPU::disabled_status))
					return true;
				break;
			case CPU::disabled_status:
			case CPU::disabling_status:
				return true;
			case CPU::shutdown_status:
				return false;
			default:
				assert(false && "unexpected CPU activation status in disable");
				return false;
		}
	}
}

CPU::activation_status_t DefaultCPUActivation::checkCPUStatusTransitions(WorkerThread *currentThread)
{
	assert(currentThread != nullptr);
	while (true) {
		// Read afresh on every pass: a parked worker may be resumed on
		// another CPU.
		CPU *cpu = currentThread->getComputePlace();
		assert(cpu != nullptr);
		std::atomic<CPU::activation_status_t> &status = cpu->getActivationStatus();
		CPU::activation_status_t current = status.load(std::memory_order_seq_cst);
		switch (current) {
			case CPU::enabled_status:
				return CPU::enabled_status;
			case CPU::enabling_status:
				if (transition(status, current, CPU::enabled_status)) {
					TrackingPoints::cpuBecomesActive(cpu);
					return CPU::enabled_status;
				}
				break;
			case CPU::disabling_status:
				if (!transition(status, current, CPU::disabled_status))
					break;
				TrackingPoints::cpuBecomesIdle(cpu, currentThread);
				[[fallthrough]];
			case CPU::disabled_status:
				if (vacate(cpu)) {
					ThreadManager::addIdler(currentThread);
					currentThread->switchTo(nullptr);
				}
				break;
			case CPU::shutdown_status:
				return CPU::shutdown_status;
			default:
				assert(false && "unexpected CPU activation status in checkCPUStatusTransitions");
				return CPU::shutdown_status;
		}
	}
}

void DefaultCPUActivation::shutdownCPU(CPU *cpu)
{
	assert(cpu != nullptr);
	std::atomic<CPU::activation_status_t> &status = cpu->getActivationStatus();
	while (true) {
		CPU::activation_status_t current = status.load(std::memory_order_seq_cst);
		switch (current) {
			case CPU::enabled_status:
			case CPU::disabling_status:
				if (transition(status, current, CPU::shutdown_status))
					return;
				break;
			case CPU::disabled_status:
				if (transition(status, current, CPU::shutdown_status)) {
					if (claimVacancy(cpu))
						CPUManager::addShutdownCPU(cpu);
					return;
				}
				break;
			case CPU::enabling_status:
				if (transition(status, current, CPU::shutdown_status)) {
					TrackingPoints::cpuBecomesActive(cpu);
					return;
				}
				break;
			case CPU::shutdown_status:
				return;
			default:
				assert(false && "unexpected CPU activation status in shutdownCPU");
				return;
		}
	}
}
