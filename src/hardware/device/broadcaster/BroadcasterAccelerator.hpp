#ifndef KORDO_BROADCASTER_ACCELERATOR_HPP
#define KORDO_BROADCASTER_ACCELERATOR_HPP

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "hardware/device/Accelerator.hpp"
#include "kordo/distributed.h"

//! Every FPGA device as one cluster with distributed memory.  A mapped
//! host address has one device copy per member (device i of the
//! distributed interface is member i); the collectives move bytes between
//! the host range and those copies; a task of the broadcaster type runs
//! once on every member at the same time, each instance on its own copies,
//! and finishes once, when all of them have.
//!
//! Threads: the collectives run on the calling thread, each on streams of
//! its own that it services until they are done.  Broadcast tasks run on
//! the broadcaster's "Device service", the only thread that services the
//! member streams.  The translation table is the one thing both share; it
//! is locked, since the service reads it while the program may map other
//! addresses.  Mapping or unmapping an address while another thread copies
//! it or a task uses it remains the program's error.
class BroadcasterAccelerator : public Accelerator {
public:
	//! One mapped address: the bytes mapped and a device copy per member.
	struct Mapping {
		uint64_t size = 0;
		std::vector<void *> copies;
	};

private:
	//! The FPGA accelerators, not owned, in FPGA order.
	std::vector<Accelerator *> _cluster;
	//! One per member, for the members' parts of the running broadcast
	//! task (one at a time: the broadcaster has one stream).  Never
	//! resized: an FPGA's id of a hardware task is its environment's
	//! address.
	std::vector<DeviceEnvironment> _deviceEnvironments;
	std::vector<AcceleratorStream> _acceleratorStreams;
	//! Host address -> its mapping.
	std::unordered_map<const void *, Mapping> _translationTable;
	std::mutex _translationLock;

	//! The mapping of address; fatal, naming function, when it has none.
	Mapping lookup(const char *function, const void *address);

	//! Fatal, naming function, unless device is a member.
	void checkDevice(const char *function, int device) const;

	//! Spins on the calling thread until no stream of streams has work.
	static void serviceToCompletion(std::vector<AcceleratorStream> &streams);

public:
	//! The hardware information's copy of the FPGA accelerators.
	BroadcasterAccelerator(const std::vector<Accelerator *> &cluster, size_t pollingPeriodUs, bool isPinnedPolling);

	~BroadcasterAccelerator();

	void setActiveDevice() const override
	{
	}

	int getVendorDeviceId() const override
	{
		return 0;
	}

	//! Broadcast tasks do not use the device directory.
	void preRunTask(Task *) override
	{
	}

	void postRunTask(Task *) override
	{
	}

	void finishTaskCleanup(Task *) override
	{
	}

	//! Submits the task on every member, each with the table of its own
	//! copies; done when every member's part is.
	void callBody(Task *task) override;

	executor_t copy_in(void *dst, void *src, size_t size, void *extra) const override;

	executor_t copy_out(void *dst, void *src, size_t size, void *extra) const override;

	//! Fatal: the members copy their own memory.
	executor_t copy_between(void *dst, int dstDevice, void *src, int srcDevice, size_t size, void *extra) const override;

	//! The region itself: the broadcaster has no memory of its own.
	allocation_result_t createNewDeviceAllocation(const DataAccessRegion &region) override;

	void submitDevice(const DeviceEnvironment &, const void *, const kordo_task_info_t *,
		const kordo_address_translation_entry_t *) const override
	{
	}

	predicate_t getDeviceSubmissionFinished(const DeviceEnvironment &environment) const override;

	void generateDeviceEvironment(DeviceEnvironment &, const kordo_task_implementation_info_t *) override
	{
	}

	std::pair<void *, bool> accel_allocate(size_t) override
	{
		return std::pair<void *, bool>(nullptr, true);
	}

	bool accel_free(void *) override
	{
		return true;
	}

	// The distributed interface.  Sizes and offsets are 64-bit; a device
	// range outside the bytes mapped, an unmapped address or a device that
	// is not a member is fatal, naming the interface's function.

	int getNumDevices() const
	{
		return (int) _cluster.size();
	}

	//! size bytes on every member; an earlier mapping of address is freed
	//! first.  Out of device memory is fatal.
	void mapSymbol(const void *address, uint64_t size);

	void unmapSymbol(const void *address);

	void memcpyToAll(const void *address, uint64_t size, uint64_t srcOffset, uint64_t dstOffset);

	//! Member i receives [address + sendOffset + i * size, + size) at its
	//! copy + recvOffset.
	void scatter(const void *address, uint64_t size, uint64_t sendOffset, uint64_t recvOffset);

	//! One element of each array per member.
	void scatterv(const void *address, const uint64_t *sizes, const uint64_t *sendOffsets, const uint64_t *recvOffsets);

	//! The inverse of scatter: address + recvOffset + i * size receives
	//! member i's copy + sendOffset.
	void gather(void *address, uint64_t size, uint64_t sendOffset, uint64_t recvOffset);

	void memcpyToDevice(int devId, const void *address, uint64_t size, uint64_t srcOffset, uint64_t dstOffset);

	void memcpyFromDevice(int devId, void *address, uint64_t size, uint64_t srcOffset, uint64_t dstOffset);

	//! The copies of one member in the order given; members overlap.
	void memcpyVector(void *address, int vectorLen, kordo_dist_memcpy_info_t *v, kordo_dist_copy_dir_t dir);

	//! For tests: the mapping of address, or an empty one.
	Mapping getMapping(const void *address);

	inline const std::vector<Accelerator *> &getCluster() const
	{
		return _cluster;
	}
};

#endif // KORDO_BROADCASTER_ACCELERATOR_HPP
