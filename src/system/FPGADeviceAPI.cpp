// The FPGA C interface: hardware-task arguments, and the first device's
// memory pool and copies, outside the task and directory machinery.

#include <cstdint>

#include <libmirtu.h>

#include "FPGADeviceAPI.hpp"
#include "hardware/HardwareInfo.hpp"
#include "hardware/device/fpga/FPGAAccelerator.hpp"
#include "hardware/hwinfo/DeviceInfo.hpp"
#include "kordo/fpga-device-environment.h"
#include "kordo/fpga.h"
#include "lowlevel/FatalErrorHandler.hpp"

#define KORDO_EXPORT __attribute__((visibility("default")))

// Only a statistic: it is updated with relaxed order and no other data may be published through
// it.
std::atomic<uint64_t> FPGADeviceAPI::copyPredicateEvaluations(0);

// Looks the device up on each call and caches nothing. The plain cast has no runtime check: it
// relies on the accelerators listed under kordo_fpga_device being FPGAAccelerator objects.
FPGAAccelerator *FPGADeviceAPI::firstDevice()
{
	DeviceInfo *info = HardwareInfo::getDeviceInfo(kordo_fpga_device);
	if (info == nullptr || info->getDeviceCount() == 0 || info->getAccelerators().empty())
		return nullptr;
	return (FPGAAccelerator *) info->getAccelerators()[0];
}

namespace {
	// Despite its name, the parameter points to the device environment, not to the handle itself.
	inline mirtu_task_handle handleAt(void *taskHandle)
	{
		// The environment's first member is the task library's handle.
		return ((kordo_fpga_device_environment_t *) taskHandle)->taskHandle;
	}
}

extern "C" {

KORDO_EXPORT void kordo_fpga_addArg(int index, unsigned char flags, unsigned long long value, void *taskHandle)
{
	mirtuAddArg((mirtu_arg_id) index, flags, value, handleAt(taskHandle));
}

KORDO_EXPORT void kordo_fpga_addArgs(int num, unsigned char flags, const unsigned long long *values, void *taskHandle)
{
	// The next call reinterprets the caller's array in place, which works only while both word
	// types have the same size.
	static_assert(sizeof(unsigned long long) == sizeof(mirtu_arg_val), "argument words are 64-bit");
	// num must not be negative: as a size_t, -1 would become the largest possible count.
	mirtuAddArgs((size_t) num, flags, (const mirtu_arg_val *) values, handleAt(taskHandle));
}

KORDO_EXPORT kordo_fpga_stat_t kordo_fpga_malloc(uint64_t size, uint64_t *fpga_addr)
{
	// Cleared before any check, so a failed call with a valid pointer leaves 0 and not an old
	// address.
	if (fpga_addr != nullptr)
		*fpga_addr = 0;
	FPGAAccelerator *device = FPGADeviceAPI::firstDevice();
	// Sizes are 32-bit: a larger one would be allocated truncated.
	if (device == nullptr || fpga_addr == nullptr || size > UINT32_MAX)
		return KORDO_FPGA_ERROR;
	std::pair<void *, bool> allocation = device->accel_allocate((size_t) size);
	// Success is told by the flag in second; the pointer in first is used only after it.
	if (!allocation.second)
		return KORDO_FPGA_ERROR;
	*fpga_addr = (uint64_t) (uint32_t) (uintptr_t) allocation.first;
	return KORDO_FPGA_SUCCESS;
}

KORDO_EXPORT kordo_fpga_stat_t kordo_fpga_free(uint64_t fpga_addr)
{
	FPGAAccelerator *device = FPGADeviceAPI::firstDevice();
	// Checked before the narrowing below: 0x100001000 would otherwise become 0x1000 and free a
	// different address.
	if (device == nullptr || fpga_addr > UINT32_MAX)
		return KORDO_FPGA_ERROR;
	return device->accel_free((void *) (uintptr_t) (uint32_t) fpga_addr) ? KORDO_FPGA_SUCCESS : KORDO_FPGA_ERROR;
}

// Copies synchronously, returning once the device reports the end. Unlike malloc and free above,
// bad arguments are fatal here, so KORDO_FPGA_SUCCESS is the only value returned.
KORDO_EXPORT kordo_fpga_stat_t kordo_fpga_memcpy(void *usr_ptr, uint64_t fpga_addr, uint64_t size, kordo_fpga_copy_t copy_type)
{
	FPGAAccelerator *device = FPGADeviceAPI::firstDevice();
	FatalErrorHandler::failIf(device == nullptr, "kordo_fpga_memcpy: the runtime has no FPGA device");
	FatalErrorHandler::failIf(size > UINT32_MAX || fpga_addr > UINT32_MAX,
		"kordo_fpga_memcpy: a copy of ", size, " bytes at FPGA address ", fpga_addr, " does not fit in 32 bits");
	// Comes after the null and 32-bit checks, since it goes through device and needs values in
	// range.
	FatalErrorHandler::failIf(!device->getAllocator().contains(fpga_addr, size),
		"kordo_fpga_memcpy: a copy of ", size, " bytes at FPGA address ", fpga_addr, " is outside the device memory pool");

	void *deviceAddress = (void *) (uintptr_t) fpga_addr;
	// Any copy_type other than KORDO_FPGA_HOST_TO_DEV copies from the device. Both calls take the
	// destination first, hence the swapped pointers.
	Accelerator::executor_t copy = (copy_type == KORDO_FPGA_HOST_TO_DEV)
		? device->copy_in(deviceAddress, usr_ptr, (size_t) size, nullptr)
		: device->copy_out(usr_ptr, deviceAddress, (size_t) size, nullptr);
	Accelerator::predicate_t finished = copy();
	// Polls without sleeping or yielding. The predicate is evaluated at least once and the final
	// true one counts too: a copy found finished at the third poll adds 3.
	do {
		FPGADeviceAPI::copyPredicateEvaluations.fetch_add(1, std::memory_order_relaxed);
	} while (!finished());
	return KORDO_FPGA_SUCCESS;
}

KORDO_EXPORT kordo_fpga_stat_t kordo_fpga_memcpy_wideport_in(void *, const unsigned long long, const unsigned int)
{
	return KORDO_FPGA_ERROR;
}

KORDO_EXPORT kordo_fpga_stat_t kordo_fpga_memcpy_wideport_out(void *, const unsigned long long, const unsigned int)
{
	return KORDO_FPGA_ERROR;
}

} // extern "C"
