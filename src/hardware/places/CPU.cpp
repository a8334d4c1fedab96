/*
 * Sets up a host CPU in two stages. Construction fills the affinity mask, thread attributes and
 * cache links but leaves the status uninitialized; the first initializeIfNeeded call then prepares
 * the threading data and stores the instrumentation id.
 */
#include <cassert>
#include <limits>

#include <InstrumentComputePlaceManagement.hpp>

#include "CPU.hpp"
#include "hardware/cache/L2Cache.hpp"
#include "hardware/cache/L3Cache.hpp"
#include "lowlevel/FatalErrorHandler.hpp"

CPU::CPU(size_t systemCPUId, size_t virtualCPUId, size_t NUMANodeId, L2Cache *l2Cache, L3Cache *l3Cache) :
	CPUPlace((int) virtualCPUId, l2Cache, l3Cache, true),
	_activationStatus(uninitialized_status),
	_systemCPUId(systemCPUId),
	_NUMANodeId(NUMANodeId),
	_threadingModelData(),
	_hardwareCounters(),
	_vacant(true)
{
	CPU_ZERO(&_cpuMask);
	// A cpu_set_t has no bit for ids from CPU_SETSIZE up, so such a CPU keeps an empty mask: with
	// a size of 1024, id 1023 is set and 1024 is not.
	if (systemCPUId < CPU_SETSIZE)
		CPU_SET(systemCPUId, &_cpuMask);

	int rc = pthread_attr_init(&_pthreadAttr);
	FatalErrorHandler::handle(rc, " in call to pthread_attr_init");
	rc = pthread_attr_setstacksize(&_pthreadAttr, CPUThreadingModelData::getDefaultStackSize());
	FatalErrorHandler::handle(rc);

	if (l2Cache != nullptr)
		l2Cache->addCPU(this);
	if (l3Cache != nullptr)
		l3Cache->addCPU(this);
}

CPU::CPU(size_t virtualCPUId) :
	CPUPlace((int) virtualCPUId, false),
	_activationStatus(uninitialized_status),
	_systemCPUId(std::numeric_limits<size_t>::max()),
	_NUMANodeId(0),
	_threadingModelData(),
	_hardwareCounters(),
	_vacant(true)
{
	// Binds nothing: the mask and the attributes stay untouched, but zeroed
	// so that reading them is defined.
	CPU_ZERO(&_cpuMask);
	_pthreadAttr = pthread_attr_t();
}

CPU::~CPU()
{
}

bool CPU::initializeIfNeeded()
{
	activation_status_t expected = uninitialized_status;
	// One caller wins this exchange. Others get false at once, possibly while the winner is still
	// initialising, and the winner leaves the status at enabling_status.
	if (!_activationStatus.compare_exchange_strong(expected, enabling_status, std::memory_order_seq_cst))
		return false;

	_threadingModelData.initialize(this);
	setInstrumentationId(Instrument::createdCPU((uint32_t) getIndex(), _NUMANodeId));
	return true;
}
