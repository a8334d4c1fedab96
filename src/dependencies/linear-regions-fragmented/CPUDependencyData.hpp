#ifndef KORDO_CPU_DEPENDENCY_DATA_HPP
#define KORDO_CPU_DEPENDENCY_DATA_HPP

#include <cstddef>

// Stand-in until the dependency engine lands: the scratch record that every
// compute place embeds.  The host information sizes its per-NUMA byte
// counters when it links the places.
struct CPUDependencyData {
	size_t _numNUMANodes = 0;

	//! Sizes the per-NUMA counters for numNUMANodes domains.
	void initBytesInNUMA(size_t numNUMANodes)
	{
		_numNUMANodes = numNUMANodes;
	}
};

#endif // KORDO_CPU_DEPENDENCY_DATA_HPP
