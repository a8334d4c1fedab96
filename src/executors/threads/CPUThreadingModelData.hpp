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
	//! The smallest worker stack, four times the 16 KiB below which the C
	//! library refuses a stack on both targets: the runtime's own frames on
	//! a worker (in the debug and sanitizer builds too) need room beside
	//! the tasks that run there.
	static constexpr size_t MinimumStackSize = (size_t) 64 << 10;

	CPUThreadingModelData()
	{
	}

	//! Reports the threading model to the runtime information; only the
	//! first call in the process adds the entries.
	void initialize(CPU *cpu);

	//! The value of misc.stack_size in bytes; one below MinimumStackSize is a
	//! fatal configuration error.
	static size_t getDefaultStackSize();
};

#endif // KORDO_CPU_THREADING_MODEL_DATA_HPP
