#ifndef KORDO_DATA_TRACKING_SUPPORT_HPP
#define KORDO_DATA_TRACKING_SUPPORT_HPP

#include <cstdint>

#include "support/config/ConfigVariable.hpp"

class Task;

//! Switches and constants of NUMA-aware scheduling.  The threshold is set
//! while the host information is built, before any worker runs, and only
//! read afterwards.
class DataTrackingSupport {
	static ConfigVariable<bool> _NUMASchedulingEnabled;
	static const uint64_t _distanceThreshold;
	static const uint64_t _loadThreshold;
	static uint64_t _shouldEnableIS;

public:
	//! The value of numa.scheduling.
	static inline bool isNUMASchedulingEnabled()
	{
		return _NUMASchedulingEnabled.getValue();
	}

	static inline double getDistanceThreshold()
	{
		return (double) _distanceThreshold;
	}

	static inline double getLoadThreshold()
	{
		return (double) _loadThreshold;
	}

	static inline void setShouldEnableIS(uint64_t threshold)
	{
		_shouldEnableIS = threshold;
	}

	static inline uint64_t getShouldEnableISThreshold()
	{
		return _shouldEnableIS;
	}

	//! Whether data of totalDataSize bytes is small enough for a sibling to
	//! become an immediate successor.
	static inline bool fitsImmediateSuccessor(uint64_t totalDataSize)
	{
		return totalDataSize <= _shouldEnableIS;
	}

	//! Whether the task's data is small enough for it to become an
	//! immediate successor.
	static bool shouldEnableIS(Task *task);
};

#endif // KORDO_DATA_TRACKING_SUPPORT_HPP
