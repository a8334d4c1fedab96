/*
 * Publishes this dependency engine's name as an entry in the runtime's information.
 */
#include "DependencySystem.hpp"
#include "system/RuntimeInfo.hpp"

void DependencySystem::initialize()
{
	RuntimeInfo::addEntry("dependency_implementation", "Dependency Implementation", "regions (linear-regions-fragmented)");
}
