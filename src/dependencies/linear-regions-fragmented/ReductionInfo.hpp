#ifndef KORDO_REDUCTION_INFO_HPP
#define KORDO_REDUCTION_INFO_HPP

#include <cassert>
#include <cstddef>
#include <functional>

#include "dependencies/linear-regions/DataAccessRegion.hpp"
#include <thread>

// Stand-in until the reduction state lands: what the engine asks of it.  It
// keeps no private storage (no slot is ever handed out), so reduction tasks
// work on the region's own memory; it only counts the bytes combined so
// that the last combination is recognised and the state freed.
class ReductionInfo {
public:
	typedef std::function<void(void *, void *, size_t)> initialization_function_t;
	typedef std::function<void(void *, void *, size_t)> reduction_function_t;

private:
	DataAccessRegion _region;
	int _typeAndOperatorIndex;
	initialization_function_t _initializationFunction;
	reduction_function_t _reductionFunction;
	//! Bytes of _region not yet combined into the original storage; under
	//! the lock of the access that combines.
	size_t _pendingBytes;

public:
	ReductionInfo(DataAccessRegion region, int typeAndOperatorIndex,
		initialization_function_t initializationFunction, reduction_function_t reductionFunction) :
		_region(region),
		_typeAndOperatorIndex(typeAndOperatorIndex),
		_initializationFunction(initializationFunction),
		_reductionFunction(reductionFunction),
		_pendingBytes(region.getSize())
	{
	}

	//! One slot per CPU plus one for threads without a CPU; the stand-in
	//! counts the machine's CPUs, so it needs no CPU manager.
	static inline size_t getMaxSlots()
	{
		return (size_t) std::thread::hardware_concurrency() + 1;
	}

	inline int getTypeAndOperatorIndex() const
	{
		return _typeAndOperatorIndex;
	}

	inline const DataAccessRegion &getOriginalRegion() const
	{
		return _region;
	}

	inline void makeOriginalStorageRegionAvailable(const DataAccessRegion &)
	{
	}

	//! True when this was the last part of the region to be combined into
	//! the original storage.
	template <typename SlotSetType>
	inline bool combineRegion(const DataAccessRegion &subregion, const SlotSetType &, bool canCombineToOriginalStorage)
	{
		if (!canCombineToOriginalStorage)
			return false;
		assert(_pendingBytes >= subregion.getSize());
		_pendingBytes -= subregion.getSize();
		return _pendingBytes == 0;
	}
};

#endif // KORDO_REDUCTION_INFO_HPP
