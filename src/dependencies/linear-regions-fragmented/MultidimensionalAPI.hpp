#ifndef KORDO_MULTIDIMENSIONAL_API_HPP
#define KORDO_MULTIDIMENSIONAL_API_HPP

// What the multidimensional registration needs from the one-dimensional one.

#include <cstddef>

namespace MultidimensionalAPI {
	//! Declares a reduction (weak when WEAK, adjusted to the task as every
	//! declaration is) of the task handler over [start, start + length),
	//! with the type-and-operator index reductionOperation and the
	//! reduction index reductionIndex; reported to the instrumentation
	//! always, registered only when start is not null and length not 0.
	//! Called on the registering thread from the task's register_depinfo
	//! callback; ends the run as kordo_register_read_depinfo does on a
	//! region past the end of the address space or a bad overlap.
	template <bool WEAK>
	void registerReduction(int reductionOperation, int reductionIndex, void *handler, void *start, size_t length, int symbolIndex);
}

#endif // KORDO_MULTIDIMENSIONAL_API_HPP
