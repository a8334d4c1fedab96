/*
 * Gives C programs access to the broadcaster, the accelerator object that carries out mappings and
 * collective copies over the FPGA devices. Each kordo_dist call looks the broadcaster up afresh
 * and forwards its arguments unchanged, so this layer keeps no state and checks no address, offset
 * or device number. Without a broadcaster the device count is 0, while the other kordo_dist calls
 * are fatal. The FARLI functions never reach the broadcaster.
 */
#include "hardware/HardwareInfo.hpp"
#include "hardware/device/broadcaster/BroadcasterAccelerator.hpp"
#include "kordo/distributed.h"
#include "lowlevel/FatalErrorHandler.hpp"

#define KORDO_EXPORT __attribute__((visibility("default")))

namespace {
	//! The broadcaster accelerator, or null when there is no FPGA device.
	BroadcasterAccelerator *findBroadcaster()
	{
		DeviceInfo *deviceInfo = HardwareInfo::getDeviceInfo(kordo_broadcaster_device);
		// The null test must come first, as the list is read through deviceInfo. An empty list has
		// no element 0 to take.
		if (deviceInfo == nullptr || deviceInfo->getAccelerators().empty())
			return nullptr;
		// The cast yields null if the first accelerator is of another class, so callers see that
		// case as no broadcaster at all.
		return dynamic_cast<BroadcasterAccelerator *>(deviceInfo->getAccelerators()[0]);
	}

	//! Copies and mappings have nothing to act on without FPGA devices;
	//! going on silently would lose the program's data.
	BroadcasterAccelerator *broadcaster(const char *function)
	{
		// Callers pass their own __func__, so the fatal message names the API function the program
		// called and not this helper.
		BroadcasterAccelerator *accelerator = findBroadcaster();
		if (accelerator == nullptr)
			FatalErrorHandler::fail(function, " needs FPGA devices, and there are none");
		return accelerator;
	}
}

extern "C" {

KORDO_EXPORT int kordo_dist_num_devices(void)
{
	// Uses findBroadcaster and not broadcaster, so a program can ask for the count on a machine
	// without FPGAs and get 0 instead of a fatal error.
	BroadcasterAccelerator *accelerator = findBroadcaster();
	return (accelerator == nullptr) ? 0 : accelerator->getNumDevices();
}

KORDO_EXPORT void kordo_dist_map_address(const void *address, uint64_t size)
{
	broadcaster(__func__)->mapSymbol(address, size);
}

KORDO_EXPORT void kordo_dist_unmap_address(const void *address)
{
	broadcaster(__func__)->unmapSymbol(address);
}

KORDO_EXPORT void kordo_dist_memcpy_to_all(const void *address, uint64_t size, uint64_t srcOffset, uint64_t dstOffset)
{
	broadcaster(__func__)->memcpyToAll(address, size, srcOffset, dstOffset);
}

KORDO_EXPORT void kordo_dist_scatter(const void *address, uint64_t size, uint64_t sendOffset, uint64_t recvOffset)
{
	broadcaster(__func__)->scatter(address, size, sendOffset, recvOffset);
}

KORDO_EXPORT void kordo_dist_scatterv(const void *address, const uint64_t *sizes, const uint64_t *sendOffsets, const uint64_t *recvOffsets)
{
	// The three arrays arrive without a length, so nothing here can check that they are long
	// enough.
	broadcaster(__func__)->scatterv(address, sizes, sendOffsets, recvOffsets);
}

KORDO_EXPORT void kordo_dist_gather(void *address, uint64_t size, uint64_t sendOffset, uint64_t recvOffset)
{
	broadcaster(__func__)->gather(address, size, sendOffset, recvOffset);
}

KORDO_EXPORT void kordo_dist_memcpy_to_device(int dev_id, const void *address, uint64_t size, uint64_t srcOffset, uint64_t dstOffset)
{
	// dev_id goes on as given; its range is not checked at this level.
	broadcaster(__func__)->memcpyToDevice(dev_id, address, size, srcOffset, dstOffset);
}

KORDO_EXPORT void kordo_dist_memcpy_from_device(int dev_id, void *address, uint64_t size, uint64_t srcOffset, uint64_t dstOffset)
{
	broadcaster(__func__)->memcpyFromDevice(dev_id, address, size, srcOffset, dstOffset);
}

KORDO_EXPORT void kordo_dist_memcpy_vector(void *address, int vector_len, kordo_dist_memcpy_info_t *v, kordo_dist_copy_dir_t dir)
{
	// One dir holds for the whole vector, so copies in both directions need two calls.
	broadcaster(__func__)->memcpyVector(address, vector_len, v, dir);
}

// The FPGA link interface runs on the FPGA; on the host it only refuses.

KORDO_EXPORT void FARLI_Send(const void *, uint64_t, int, int, int, const uint64_t *)
{
	FatalErrorHandler::fail("You shouldn't call FARLI from CPU");
}

KORDO_EXPORT void FARLI_Recv(void *, uint64_t, int, int, int, const uint64_t *)
{
	FatalErrorHandler::fail("You shouldn't call FARLI from CPU");
}

KORDO_EXPORT void FARLI_Allgather(void *, uint64_t)
{
	FatalErrorHandler::fail("You shouldn't call FARLI from CPU");
}

KORDO_EXPORT void FARLI_Bcast(void *, uint64_t, int)
{
	FatalErrorHandler::fail("You shouldn't call FARLI from CPU");
}

KORDO_EXPORT int FARLI_Comm_rank(void)
{
	// The host has no rank to report, so the call ends in the fatal handler and not with a made-up
	// number.
	FatalErrorHandler::fail("You shouldn't call FARLI from CPU");
}

KORDO_EXPORT int FARLI_Comm_size(void)
{
	FatalErrorHandler::fail("You shouldn't call FARLI from CPU");
}

}
