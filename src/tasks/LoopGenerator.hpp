#ifndef KORDO_LOOP_GENERATOR_HPP
#define KORDO_LOOP_GENERATOR_HPP

#include "Taskloop.hpp"

namespace LoopGenerator {
	//! Carves the next chunk of at most grainsize iterations off the front
	//! of parentBounds (the source's own range, advanced in place) and
	//! creates and submits one executor child of parent for it.
	//! parentBounds must not be empty.
	void createTaskloopExecutor(Taskloop *parent, Taskloop::bounds_t &parentBounds, bool fromTaskContext);
}

#endif // KORDO_LOOP_GENERATOR_HPP
