#ifndef KORDO_BROADCASTER_ACCELERATOR_HPP
#define KORDO_BROADCASTER_ACCELERATOR_HPP

#include <cstdint>

#include "Accelerator.hpp"
#include "kordo/distributed.h"

// Stand-in until the broadcaster lands: the operations of the broadcaster
// accelerator that the distributed-memory interface forwards to.  The
// stand-in broadcaster device information never creates one, so the
// interface finds none and says so.
class BroadcasterAccelerator : public Accelerator {
public:
	BroadcasterAccelerator(size_t pollingPeriodUs, bool isPinnedPolling) :
		Accelerator(0, kordo_broadcaster_device, 1, pollingPeriodUs, isPinnedPolling)
	{
	}

	virtual int getNumDevices() const = 0;
	virtual void mapSymbol(const void *address, uint64_t size) = 0;
	virtual void unmapSymbol(const void *address) = 0;
	virtual void memcpyToAll(const void *address, uint64_t size, uint64_t srcOffset, uint64_t dstOffset) = 0;
	virtual void scatter(const void *address, uint64_t size, uint64_t sendOffset, uint64_t recvOffset) = 0;
	virtual void scatterv(const void *address, const uint64_t *sizes, const uint64_t *sendOffsets, const uint64_t *recvOffsets) = 0;
	virtual void gather(void *address, uint64_t size, uint64_t sendOffset, uint64_t recvOffset) = 0;
	virtual void memcpyToDevice(int devId, const void *address, uint64_t size, uint64_t srcOffset, uint64_t dstOffset) = 0;
	virtual void memcpyFromDevice(int devId, void *address, uint64_t size, uint64_t srcOffset, uint64_t dstOffset) = 0;
	virtual void memcpyVector(void *address, int vectorLen, kordo_dist_memcpy_info_t *v, kordo_dist_copy_dir_t dir) = 0;
};

#endif // KORDO_BROADCASTER_ACCELERATOR_HPP
