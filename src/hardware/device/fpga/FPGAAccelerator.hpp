#ifndef KORDO_FPGA_ACCELERATOR_HPP
#define KORDO_FPGA_ACCELERATOR_HPP

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <libmirtu.h>

#include "FPGAAcceleratorInstrumentation.hpp"
#include "FPGAReverseOffload.hpp"
#include "hardware/device/Accelerator.hpp"
#include "kordo/task-info-registration.h"
#include "memory/allocator/devices/FPGAPinnedAllocator.hpp"

//! One FPGA device of the task library: runs the tasks whose implementation
//! is for the FPGA on the device's hardware accelerators of the matching
//! type, owns the device's memory pool and its copies.
//!
//! A task's road: the device service gives it a stream; its environment
//! names a hardware task on the next accelerator of its type (round
//! robin); the directory queues its copies; the body's operation fills the
//! arguments (pointers translated into pool addresses) and submits it; the
//! completion predicate drains the device's finished tasks, marking each in
//! its own environment (the task library's id of a task is the address of
//! its environment).
//!
//! Threads: everything but the copies of the C interface runs on the device
//! service's thread, through the streams.  A drain may mark another
//! predicate's environment: taskFinished is read and written atomically.
class FPGAAccelerator : public Accelerator {
public:
	typedef std::unordered_map<const kordo_task_implementation_info_t *, uint64_t> device_subtype_map_t;

	enum mem_sync_type_t { REAL_ASYNC = 0, FORCED_ASYNC = 1, SYNC = 2 };

	//! The hardware task types of the send and receive halves of a copy
	//! between two devices.
	static constexpr uint64_t SendAcceleratorType = ((uint64_t) 1 << 32) | 3;
	static constexpr uint64_t ReceiveAcceleratorType = ((uint64_t) 1 << 32) | 4;

	//! The slots of the task library's argument array.
	static constexpr int MaxArguments = 16;
	static constexpr int MaxArgumentSize = 8;

	//! Implementation record -> 2^32 + hash of its device function name.
	//! Function-local static, so that registration from a load-time
	//! constructor finds it built; written and read under TaskInfoManager's
	//! lock, only read once tasks run.
	static device_subtype_map_t &getDeviceSubtypeMap()
	{
		static device_subtype_map_t _device_subtype_map;
		return _device_subtype_map;
	}

	//! A value of devices.fpga.mem_sync_type; fatal for one it does not
	//! know (the names are case-sensitive).
	static mem_sync_type_t parseMemSyncType(const std::string &value);

	//! Fatal, naming the type, when it has more arguments or wider ones
	//! than the argument array holds.
	static void checkArguments(const kordo_task_info_t *taskInfo);

	//! The 16 argument words of a task: each argument's bytes zero-extended
	//! into its slot, then each symbol's pointer moved by its delta (device
	//! minus host base; 0 for a symbol without translation).
	static void buildArguments(const void *argsBlock, const kordo_task_info_t *taskInfo,
		const std::vector<uint64_t> &symbolDeltas, uint64_t values[MaxArguments]);

	static inline void markFinished(kordo_fpga_device_environment_t &environment)
	{
		__atomic_store_n(&environment.taskFinished, (char) 1, __ATOMIC_RELEASE);
	}

	static inline bool isFinished(const kordo_fpga_device_environment_t &environment)
	{
		return __atomic_load_n(&environment.taskFinished, __ATOMIC_ACQUIRE) != 0;
	}

private:
	struct _fpgaAccel {
		std::vector<mirtu_acc_handle> _accelHandle;
		unsigned int idx = 0;
	};

	mem_sync_type_t _mem_sync_type;
	FPGAPinnedAllocator _allocator;
	unsigned int accCount;
	FPGAReverseOffload _reverseOffload;
	//! One per accelerator when tracing, else null.
	std::unique_ptr<FPGAAcceleratorInstrumentation[]> acceleratorInstrumentationServices;
	std::unordered_map<uint64_t, _fpgaAccel> _inner_accelerators;

	//! Drains the finished tasks that drain gives, marking each.
	template <typename Drain>
	static void drainFinished(Drain drain);

	//! The first accelerator of type; fatal when the device has none.
	mirtu_acc_handle firstOfType(uint64_t type) const;

	void submitArguments(const DeviceEnvironment &environment, const void *argsBlock,
		const kordo_task_info_t *taskInfo, const std::vector<uint64_t> &symbolDeltas) const;

public:
	explicit FPGAAccelerator(int fpgaDeviceIndex);

	~FPGAAccelerator();

	void setActiveDevice() const override
	{
	}

	int getVendorDeviceId() const override
	{
		return _deviceHandler;
	}

	void preRunTask(Task *task) override;

	void postRunTask(Task *) override
	{
	}

	void finishTaskCleanup(Task *) override
	{
	}

	void callBody(Task *task) override;

	void initializeService() override;

	void shutdownService() override;

	executor_t copy_in(void *dst, void *src, size_t size, void *extra) const override;

	executor_t copy_out(void *dst, void *src, size_t size, void *extra) const override;

	executor_t copy_between(void *dst, int dstDevice, void *src, int srcDevice, size_t size, void *extra) const override;

	void submitDevice(const DeviceEnvironment &environment, const void *argsBlock,
		const kordo_task_info_t *taskInfo, const kordo_address_translation_entry_t *translationTable) const override;

	predicate_t getDeviceSubmissionFinished(const DeviceEnvironment &environment) const override;

	void generateDeviceEvironment(DeviceEnvironment &environment, const kordo_task_implementation_info_t *implementation) override;

	std::pair<void *, bool> accel_allocate(size_t size) override;

	bool accel_free(void *address) override;

	inline mem_sync_type_t getMemSyncType() const
	{
		return _mem_sync_type;
	}

	//! For tests, while no copy is being made.
	inline void setMemSyncType(mem_sync_type_t type)
	{
		_mem_sync_type = type;
	}

	inline FPGAPinnedAllocator &getAllocator()
	{
		return _allocator;
	}

	inline const FPGAPinnedAllocator &getAllocator() const
	{
		return _allocator;
	}

	inline unsigned int getAcceleratorCount() const
	{
		return accCount;
	}

	inline FPGAReverseOffload &getReverseOffload()
	{
		return _reverseOffload;
	}

	//! Null when the runtime is not tracing.
	inline FPGAAcceleratorInstrumentation *getInstrumentationServices()
	{
		return acceleratorInstrumentationServices.get();
	}

	//! The handles of the accelerators of type, in the library's order;
	//! empty when there are none.
	std::vector<mirtu_acc_handle> getAcceleratorsOfType(uint64_t type) const;
};

#endif // KORDO_FPGA_ACCELERATOR_HPP
