/*
 * Turns the configuration's counter options into a set of enabled back-ends and one list of
 * counters, then routes worker and task events to those back-ends. Control runs in phases over
 * shared static state: preinitialize settles the flags and the list, initialize builds what is
 * still flagged, and shutdown deletes it and lowers the flags. In between, the per-thread and
 * per-task functions only read the flags and pass matching parts of the thread, task or CPU to the
 * back-end. A raised flag promises them a non-null back-end pointer, which the asserts check.
 */
#include <algorithm>
#include <cassert>

#include "HardwareCounters.hpp"
#include "HardwareCountersInterface.hpp"
#include "executors/threads/CPUManager.hpp"
#include "executors/threads/WorkerThread.hpp"
#include "hardware/places/CPU.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "rapl/RAPLHardwareCounters.hpp"
#include "support/config/ConfigVariableSet.hpp"
#include "tasks/Task.hpp"

ConfigVariable<bool> HardwareCounters::_verbose("hardware_counters.verbose");
ConfigVariable<std::string> HardwareCounters::_verboseFile("hardware_counters.verbose_file");
HardwareCountersInterface *HardwareCounters::_papiBackend = nullptr;
HardwareCountersInterface *HardwareCounters::_pqosBackend = nullptr;
HardwareCountersInterface *HardwareCounters::_raplBackend = nullptr;
bool HardwareCounters::_anyBackendEnabled = false;
bool HardwareCounters::_enabled[HWCounters::NUM_BACKENDS] = {false, false, false};
std::vector<HWCounters::counters_t> HardwareCounters::_enabledCounters;
size_t HardwareCounters::_numEnabledCounters = 0;

namespace {
	//! Appends to counters, in identifier order, the counters from first to
	//! last whose names the option lists; names that are no counter's are
	//! ignored.  False when it appended none.
	bool enableListedCounters(const char *option, HWCounters::counters_t first, HWCounters::counters_t last,
		std::vector<HWCounters::counters_t> &counters)
	{
		// The loop walks identifiers rather than the option's names, so a name listed twice adds
		// its counter once and the option's own order is lost: with identifiers 5 to 7 and the
		// names of 7 and 5 listed, 5 and then 7 are appended. Each identifier in the range, both
		// ends included, must have an entry in counterDescriptions, because the lookup result is
		// dereferenced right after the assert.
		ConfigVariableSet<std::string> names(option);
		bool any = false;
		for (int id = first; id <= last; id++) {
			auto description = HWCounters::counterDescriptions.find((uint64_t) id);
			assert(description != HWCounters::counterDescriptions.end());
			if (names.contains(description->second)) {
				counters.push_back((HWCounters::counters_t) id);
				any = true;
			}
		}
		return any;
	}

	//! Removes the counters from first to last.
	void dropCounters(HWCounters::counters_t first, HWCounters::counters_t last,
		std::vector<HWCounters::counters_t> &counters)
	{
		// remove_if moves the survivors to the front in their old order and erase cuts off the
		// tail, so the other back-ends' counters keep their relative positions. An empty list, or
		// one without a match, stays as it is.
		counters.erase(std::remove_if(counters.begin(), counters.end(),
			[&](HWCounters::counters_t counter) { return counter >= first && counter <= last; }),
			counters.end());
	}
}

void HardwareCounters::loadConfiguration()
{
	// Flags and list are emptied first because the code below only appends to the list, and sets
	// the PAPI and PQoS flags only when their options are on; a second load would otherwise keep
	// old entries.
	std::fill(_enabled, _enabled + HWCounters::NUM_BACKENDS, false);
	_enabledCounters.clear();

	ConfigVariable<bool> papiEnabled("hardware_counters.papi.enabled");
	ConfigVariable<bool> pqosEnabled("hardware_counters.pqos.enabled");
	ConfigVariable<bool> raplEnabled("hardware_counters.rapl.enabled");

	if (papiEnabled.getValue()) {
		_enabled[HWCounters::PAPI_BACKEND] = enableListedCounters("hardware_counters.papi.counters",
			HWCounters::HWC_PAPI_MIN_EVENT, HWCounters::HWC_PAPI_MAX_EVENT, _enabledCounters);
		// A back-end without a single recognised counter name counts as off from here on, so it
		// can neither conflict with the other library nor raise _anyBackendEnabled.
		if (!_enabled[HWCounters::PAPI_BACKEND])
			FatalErrorHandler::warn("PAPI enabled but no counters are enabled in the config file, disabling this backend");
	}

	if (pqosEnabled.getValue()) {
		_enabled[HWCounters::PQOS_BACKEND] = enableListedCounters("hardware_counters.pqos.counters",
			HWCounters::HWC_PQOS_MIN_EVENT, HWCounters::HWC_PQOS_MAX_EVENT, _enabledCounters);
		if (!_enabled[HWCounters::PQOS_BACKEND])
			FatalErrorHandler::warn("PQoS enabled but no counters are enabled in the config file, disabling this backend");
	}

	// RAPL has no list of counters to choose from, so its option alone decides. With RAPL alone,
	// _anyBackendEnabled is true while _enabledCounters stays empty.
	_enabled[HWCounters::RAPL_BACKEND] = raplEnabled.getValue();

	_anyBackendEnabled = _enabled[HWCounters::PAPI_BACKEND] || _enabled[HWCounters::PQOS_BACKEND]
		|| _enabled[HWCounters::RAPL_BACKEND];
}

void HardwareCounters::checkIncompatibilities()
{
	if (_enabled[HWCounters::PAPI_BACKEND] && _enabled[HWCounters::PQOS_BACKEND])
		FatalErrorHandler::fail("PAPI and PQoS are incompatible hardware counter libraries");
}

void HardwareCounters::preinitialize()
{
	loadConfiguration();
	// Runs before the flags are lowered below; afterwards PAPI and PQoS could no longer be seen
	// enabled together, and the conflict would pass with two warnings.
	checkIncompatibilities();

	// Tests what the configuration asked for, not what remains: verbose mode with only PAPI
	// enabled gives the library warning below and not this one.
	if (!_anyBackendEnabled && _verbose.getValue())
		FatalErrorHandler::warn("Hardware Counters verbose mode enabled but no backends available!");

	// Neither library is built in.  Their counters leave the list too:
	// monitoring sizes its records and reports by it, and would otherwise
	// show zeros for counters that were never measured.
	if (_enabled[HWCounters::PAPI_BACKEND]) {
		FatalErrorHandler::warn("PAPI library not found, disabling hardware counters.");
		_enabled[HWCounters::PAPI_BACKEND] = false;
		dropCounters(HWCounters::HWC_PAPI_MIN_EVENT, HWCounters::HWC_PAPI_MAX_EVENT, _enabledCounters);
	}
	if (_enabled[HWCounters::PQOS_BACKEND]) {
		FatalErrorHandler::warn("PQoS library not found, disabling hardware counters.");
		_enabled[HWCounters::PQOS_BACKEND] = false;
		dropCounters(HWCounters::HWC_PQOS_MIN_EVENT, HWCounters::HWC_PQOS_MAX_EVENT, _enabledCounters);
	}

	// Taken after the drops so that it matches the final list. loadConfiguration does not touch
	// this length, so calling it alone leaves the previous value.
	_numEnabledCounters = _enabledCounters.size();
}

void HardwareCounters::initialize()
{
	assert(CPUManager::isPreinitialized() && "CPUManager::isPreinitialized()");

	if (_enabled[HWCounters::RAPL_BACKEND]) {
		assert(_raplBackend == nullptr);
		_raplBackend = new RAPLHardwareCounters(_verbose.getValue(), _verboseFile.getValue());
	}
}

// Each branch lowers its own flag after deleting, so a repeated call finds nothing to delete. The
// counter list and its length keep their values.
void HardwareCounters::shutdown()
{
	if (_enabled[HWCounters::PAPI_BACKEND]) {
		assert(_papiBackend != nullptr && "_papiBackend != nullptr");
		delete _papiBackend;
		_papiBackend = nullptr;
		_enabled[HWCounters::PAPI_BACKEND] = false;
	}
	if (_enabled[HWCounters::PQOS_BACKEND]) {
		assert(_pqosBackend != nullptr && "_pqosBackend != nullptr");
		delete _pqosBackend;
		_pqosBackend = nullptr;
		_enabled[HWCounters::PQOS_BACKEND] = false;
	}
	if (_enabled[HWCounters::RAPL_BACKEND]) {
		assert(_raplBackend != nullptr && "_raplBackend != nullptr");
		delete _raplBackend;
		_raplBackend = nullptr;
		_enabled[HWCounters::RAPL_BACKEND] = false;
	}

	_anyBackendEnabled = false;
}

void HardwareCounters::threadInitialized()
{
	WorkerThread *thread = WorkerThread::getCurrentWorkerThread();
	assert(thread != nullptr && "thread != nullptr");

	ThreadHardwareCounters &threadCounters = thread->getHardwareCounters();
	// The thread's holder is initialised before its parts are fetched, since the back-ends receive
	// whatever the getters return at that moment.
	threadCounters.initialize();
	if (_enabled[HWCounters::PAPI_BACKEND]) {
		assert(_papiBackend != nullptr);
		_papiBackend->threadInitialized(threadCounters.getPAPICounters());
	}
	if (_enabled[HWCounters::PQOS_BACKEND]) {
		assert(_pqosBackend != nullptr);
		_pqosBackend->threadInitialized(threadCounters.getPQoSCounters());
	}
}

// Only the back-ends are told that the thread ends; the thread's own holder is not shut down here.
void HardwareCounters::threadShutdown()
{
	WorkerThread *thread = WorkerThread::getCurrentWorkerThread();
	assert(thread != nullptr && "thread != nullptr");

	ThreadHardwareCounters &threadCounters = thread->getHardwareCounters();
	if (_enabled[HWCounters::PAPI_BACKEND]) {
		assert(_papiBackend != nullptr);
		_papiBackend->threadShutdown(threadCounters.getPAPICounters());
	}
	if (_enabled[HWCounters::PQOS_BACKEND]) {
		assert(_pqosBackend != nullptr);
		_pqosBackend->threadShutdown(threadCounters.getPQoSCounters());
	}
}

void HardwareCounters::taskCreatedWhenEnabled(Task *task, bool enabled)
{
	assert(task != nullptr && "task != nullptr");
	task->getHardwareCounters().initialize(enabled);
}

void HardwareCounters::taskCombineCountersWhenEnabled(Task *parent, Task *child)
{
	assert(parent != nullptr && "parent != nullptr");
	assert(child != nullptr && "child != nullptr");
	// Locks the parent's holder only. When neither side has a part, nothing is added and the call
	// amounts to taking and releasing that lock.
	parent->getHardwareCounters().combineCounters(child->getHardwareCounters());
}

void HardwareCounters::updateTaskCountersWhenEnabled(Task *task)
{
	assert(task != nullptr && "task != nullptr");

	// A thread of the program or of a service has no counters of its own.
	WorkerThread *thread = WorkerThread::getCurrentWorkerThread();
	if (thread == nullptr)
		return;

	ThreadHardwareCounters &threadCounters = thread->getHardwareCounters();
	TaskHardwareCounters &taskCounters = task->getHardwareCounters();
	// The inline caller has already found PAPI or PQoS enabled, and checkIncompatibilities rules
	// out both, so one of these two branches applies. The source of the counts, the thread, is
	// passed first and the task second.
	if (_enabled[HWCounters::PAPI_BACKEND]) {
		assert(_papiBackend != nullptr);
		_papiBackend->updateTaskCounters(threadCounters.getPAPICounters(), taskCounters.getPAPICounters());
	}
	if (_enabled[HWCounters::PQOS_BACKEND]) {
		assert(_pqosBackend != nullptr);
		_pqosBackend->updateTaskCounters(threadCounters.getPQoSCounters(), taskCounters.getPQoSCounters());
	}
}

void HardwareCounters::updateRuntimeCountersWhenEnabled()
{
	// Off a worker, or on a worker that has no CPU (yet, or any more), there
	// is nothing to charge the runtime's counts to.
	WorkerThread *thread = WorkerThread::getCurrentWorkerThread();
	if (thread == nullptr)
		return;
	// The CPU is looked up at each update instead of being remembered, so the counts go to the CPU
	// the worker holds now.
	CPU *cpu = thread->getComputePlace();
	if (cpu == nullptr)
		return;

	CPUHardwareCounters *cpuCounters = cpu->getHardwareCounters();
	assert(cpuCounters != nullptr);
	ThreadHardwareCounters &threadCounters = thread->getHardwareCounters();
	// Here the receiver, the CPU's part, comes first and the thread's second, the reverse of
	// updateTaskCounters.
	if (_enabled[HWCounters::PAPI_BACKEND]) {
		assert(_papiBackend != nullptr);
		_papiBackend->updateRuntimeCounters(cpuCounters->getPAPICounters(), threadCounters.getPAPICounters());
	}
	if (_enabled[HWCounters::PQOS_BACKEND]) {
		assert(_pqosBackend != nullptr);
		_pqosBackend->updateRuntimeCounters(cpuCounters->getPQoSCounters(), threadCounters.getPQoSCounters());
	}
}
