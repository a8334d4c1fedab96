/*
 * Installs and removes the one manager that the static calls forward to: preinitialize must come
 * first, and shutdownPhase2 clears the pointer and the flag so that a later preinitialize passes
 * its assertion.
 */
#include <InstrumentInitAndShutdown.hpp>

#include "CPUManager.hpp"
#include "cpu-managers/default/DefaultCPUManager.hpp"

CPUManagerInterface *CPUManager::_cpuManager = nullptr;
ConfigVariable<bool> CPUManager::_kmrEnabled("kmr.enabled");
bool CPUManager::_preinitialized = false;

void CPUManager::preinitialize()
{
	assert(_cpuManager == nullptr);
	_cpuManager = new DefaultCPUManager();
	_cpuManager->preinitialize();
	_preinitialized = true;
	Instrument::addCPUs();
}

void CPUManager::shutdownPhase2()
{
	assert(_cpuManager != nullptr);
	_cpuManager->shutdownPhase2();
	delete _cpuManager;
	_cpuManager = nullptr;
	_preinitialized = false;
}
