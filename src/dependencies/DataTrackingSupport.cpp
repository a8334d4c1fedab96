#include "DataTrackingSupport.hpp"

ConfigVariable<bool> DataTrackingSupport::_NUMASchedulingEnabled("numa.scheduling");
const uint64_t DataTrackingSupport::_distanceThreshold = 15;
const uint64_t DataTrackingSupport::_loadThreshold = 20;
uint64_t DataTrackingSupport::_shouldEnableIS = 0;

bool DataTrackingSupport::shouldEnableIS(Task *)
{
	// The access structures of this runtime report a total data size of 0;
	// until the task's structures exist that is the size used.
	return fitsImmediateSuccessor(0);
}
