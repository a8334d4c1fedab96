/*
 * Holds what is common to the cache levels: the sizes, the level and the CPUs that share the
 * cache. Derived classes fix the level through the constructor, and addCPU fills the list, which
 * starts empty.
 */
#ifndef KORDO_HARDWARE_CACHE_HPP
#define KORDO_HARDWARE_CACHE_HPP

#include <cstddef>
#include <vector>

class CPU;

enum HardwareCacheLevel {
	L2_LEVEL = 2,
	L3_LEVEL = 3
};

//! A cache shared by the CPUs listed in it, in the order they were added.
//! Built during start-up, read-only afterwards.
class HardwareCache {
protected:
	int _id;
	size_t _cacheSize;
	size_t _cacheLineSize;
	HardwareCacheLevel _cacheLevel;
	std::vector<CPU *> _cpus;

public:
	HardwareCache(int id, size_t cacheSize, size_t cacheLineSize, HardwareCacheLevel level) :
		_id(id),
		_cacheSize(cacheSize),
		_cacheLineSize(cacheLineSize),
		_cacheLevel(level),
		_cpus()
	{
	}

	virtual ~HardwareCache()
	{
	}

	inline int getId() const
	{
		return _id;
	}

	inline void setId(int id)
	{
		_id = id;
	}

	inline size_t getCacheSize() const
	{
		return _cacheSize;
	}

	inline size_t getCacheLineSize() const
	{
		return _cacheLineSize;
	}

	inline HardwareCacheLevel getCacheLevel() const
	{
		return _cacheLevel;
	}

	inline size_t getNumCPUs() const
	{
		return _cpus.size();
	}

	// Stores the pointer without a duplicate check: a CPU added twice is also counted twice by
	// getNumCPUs.
	inline void addCPU(CPU *cpu)
	{
		_cpus.push_back(cpu);
	}

	inline void clearCPUs()
	{
		_cpus.clear();
	}

	// Refers to the live list, so a later addCPU or clearCPUs invalidates iterators into it.
	inline const std::vector<CPU *> &getCPUs() const
	{
		return _cpus;
	}
};

#endif // KORDO_HARDWARE_CACHE_HPP
