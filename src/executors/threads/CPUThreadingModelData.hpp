#ifndef KORDO_CPU_THREADING_MODEL_DATA_HPP
#define KORDO_CPU_THREADING_MODEL_DATA_HPP

#include <cstddef>

#include "support/StringifiedMemorySize.hpp"
#include "support/config/ConfigVariable.hpp"

class CPU;

//! The threading model's settings of a CPU: the stack size of its workers.
class CPUThreadingModelData {
	static ConfigVariable<StringifiedMemorySize> _defaultThreadStackSize;

public:
	CPUThreadingModelData()
	{
	}

	//! Reports the threading model to the runtime information; only the
	//! first call in the process adds the entries.
	void initialize(CPU *cpu);

	//! The value of misc.stack_size in bytes.
	static size_t getDefaultStackSize();
};

#endif // KORDO_CPU_THREADING_MODEL_DATA_HPP
