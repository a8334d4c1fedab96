#ifndef KORDO_ACCELERATOR_HPP
#define KORDO_ACCELERATOR_HPP

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "AcceleratorEvent.hpp"
#include "AcceleratorStream.hpp"
#include "AcceleratorStreamPool.hpp"
#include "DeviceAllocation.hpp"
#include "DeviceEnvironment.hpp"
#include "dependencies/linear-regions/DataAccessRegion.hpp"
#include "kordo/devices.h"
#include "kordo/task-info-registration.h"

class ComputePlace;
class MemoryPlace;
class Task;

//! The base of every device the device directory knows: the host accelerator
//! (host memory, runs no task), the FPGA accelerators and the broadcaster.
//!
//! Each accelerator owns one memory place and one compute place of its type
//! (both indexed by its device handler), a pool of streams and a spawned
//! function "Device service" that takes ready tasks for its compute place
//! while a stream is free and drives each through the same steps on its
//! stream: environment, pre-run (the directory's registration), body,
//! post-run and finish.  The derived class supplies the device's copies,
//! allocation, submission and completion polling; nothing here blocks on a
//! device, all waiting is the service's polling of completion predicates.
//!
//! Threads: the service loop alone takes tasks for the compute place, runs
//! them and services the pool (so the pool is not locked); finishTask runs
//! on it, from a stream predicate.  shutdownService is called by the
//! thread that stops the device services.  Service states: not started ->
//! running (both flags false) -> stop requested (_stopService) -> finished
//! (_finishedService, once the spawned function is over).
class Accelerator {
public:
	typedef AcceleratorStream::predicate_t predicate_t;
	typedef AcceleratorStream::executor_t executor_t;
	typedef std::pair<std::shared_ptr<DeviceAllocation>, bool> allocation_result_t;

protected:
	//! Set by shutdownService; read by the service loop between passes.
	std::atomic<bool> _stopService;
	//! Set by the service's completion callback; shutdownService spins on it.
	std::atomic<bool> _finishedService;
	//! The device index within its type (0 for the host).
	int _deviceHandler;
	kordo_device_t _deviceType;
	MemoryPlace *_memoryPlace;
	ComputePlace *_computePlace;
	AcceleratorStreamPool _streamPool;
	//! Position in the device directory's list; set once by the directory.
	int _directoryHandler;
	size_t _pageSize;
	//! Pause between service passes.
	size_t _pollingPeriodUs;
	//! Keep polling without pausing while any stream is busy.  A service
	//! that polls so never gives its CPU up while its streams wait, even for
	//! data that only another stream's service will move.
	bool _isPinnedPolling;

	//! The task this thread last started through runTask.
	static thread_local Task *_currentTask;

	static void serviceFunction(void *accelerator);
	static void serviceCompleted(void *accelerator);

public:
	Accelerator(int deviceHandler, kordo_device_t type, uint32_t numStreams,
		size_t pollingPeriodUs, bool isPinnedPolling);

	Accelerator(const Accelerator &) = delete;
	Accelerator &operator=(const Accelerator &) = delete;

	// Virtual operations, in slot order.

	virtual void setActiveDevice() const = 0;

	virtual int getVendorDeviceId() const = 0;

	//! The body of the "Device service": on a worker, until stopped.
	virtual void acceleratorServiceLoop();

	//! Queue their work on the task's stream.
	virtual void preRunTask(Task *task);
	virtual void postRunTask(Task *task);

	//! Places the task on this accelerator and a free stream and queues
	//! its steps, the finish last.  A stream must be free.
	virtual void runTask(Task *task);

	virtual void finishTaskCleanup(Task *task);

	//! Queues the body's submission on the task's stream.
	virtual void callBody(Task *task);

	virtual void callTaskBody(Task *task, kordo_address_translation_entry_t *translationTable);

	//! The finishing protocol of a task whose stream reached its end: the
	//! parent of an if(0) task is queued again, then the task's accesses go
	//! and the task is finished and disposed of.
	virtual void finishTask(Task *task);

	//! Deletes the compute place, then the memory place; the pool goes last.
	virtual ~Accelerator();

	//! Spawns the "Device service".
	virtual void initializeService();

	//! Asks the service to stop and returns once its function has ended.
	virtual void shutdownService();

	//! Each returns an executor; nothing starts before the stream invokes it.
	virtual executor_t copy_in(void *dst, void *src, size_t size, void *extra) const = 0;
	virtual executor_t copy_out(void *dst, void *src, size_t size, void *extra) const = 0;
	virtual executor_t copy_between(void *dst, int dstDevice, void *src, int srcDevice, size_t size, void *extra) const = 0;

	//! A host allocation is the region itself; otherwise accel_allocate's
	//! memory, given back through accel_free when the last holder drops it.
	//! (null, false) when the device has no room.
	virtual allocation_result_t createNewDeviceAllocation(const DataAccessRegion &region);

	virtual void *getAsyncHandle()
	{
		return nullptr;
	}

	virtual void releaseAsyncHandle(void *)
	{
	}

	virtual void submitDevice(const DeviceEnvironment &environment, const void *argsBlock,
		const kordo_task_info_t *taskInfo, const kordo_address_translation_entry_t *translationTable) const = 0;

	virtual predicate_t getDeviceSubmissionFinished(const DeviceEnvironment &environment) const = 0;

	virtual void generateDeviceEvironment(DeviceEnvironment &environment, const kordo_task_implementation_info_t *implementation) = 0;

	//! (device address, true), or (anything, false) without room.  Every
	//! concrete accelerator allocates its own memory: the base hands out no
	//! placeholder addresses.
	virtual std::pair<void *, bool> accel_allocate(size_t size) = 0;

	//! Whether something was given back.
	virtual bool accel_free(void *)
	{
		return true;
	}

	virtual AcceleratorEvent *createEvent(AcceleratorEvent::completion_t onCompletion);

	virtual void destroyEvent(AcceleratorEvent *event);

	// Plain operations.

	inline MemoryPlace *getMemoryPlace() const
	{
		return _memoryPlace;
	}

	inline ComputePlace *getComputePlace() const
	{
		return _computePlace;
	}

	inline kordo_device_t getDeviceType() const
	{
		return _deviceType;
	}

	inline int getDeviceHandler() const
	{
		return _deviceHandler;
	}

	inline int getDirectoryHandler() const
	{
		return _directoryHandler;
	}

	inline void setDirectoryHandler(int handle)
	{
		_directoryHandler = handle;
	}

	inline void setDirectoryHandle(int handle)
	{
		_directoryHandler = handle;
	}

	inline bool shouldStopService() const
	{
		// Pairs with the release store of shutdownService.
		return _stopService.load(std::memory_order_acquire);
	}

	inline bool hasFinishedService() const
	{
		// Pairs with the release store of the completion callback.
		return _finishedService.load(std::memory_order_acquire);
	}

	static inline Task *getCurrentTask()
	{
		return _currentTask;
	}

	static inline void setCurrentTask(Task *task)
	{
		_currentTask = task;
	}

	inline AcceleratorEvent *createEvent()
	{
		return createEvent([](AcceleratorEvent *) {});
	}

	inline size_t getPageSize() const
	{
		return _pageSize;
	}

	inline size_t getPollingPeriodUs() const
	{
		return _pollingPeriodUs;
	}

	inline bool isPinnedPolling() const
	{
		return _isPinnedPolling;
	}

	//! The pool; its owner is the service thread.
	inline AcceleratorStreamPool &getStreamPool()
	{
		return _streamPool;
	}
};

#endif // KORDO_ACCELERATOR_HPP
