#ifndef KORDO_SPAWN_FUNCTION_HPP
#define KORDO_SPAWN_FUNCTION_HPP

#include <atomic>

// Stand-in until spawned functions land: only the count of pending spawned
// functions, which the disposal of a spawned task lowers after its block is
// freed.  Shutdown waits for it to reach zero.
class SpawnFunction {
public:
	//! Spawned functions whose task has not been disposed of yet.
	static std::atomic<unsigned int> _pendingSpawnedFunctions;
};

#endif // KORDO_SPAWN_FUNCTION_HPP
