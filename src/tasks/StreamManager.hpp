#ifndef KORDO_STREAM_MANAGER_HPP
#define KORDO_STREAM_MANAGER_HPP

#include <atomic>

// Stand-in until streams land: only the count of live stream executors,
// which the disposal of an executor lowers after its block is freed.
class StreamManager {
public:
	static std::atomic<unsigned int> _activeStreamExecutors;
};

#endif // KORDO_STREAM_MANAGER_HPP
