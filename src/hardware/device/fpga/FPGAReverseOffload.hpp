#ifndef KORDO_FPGA_REVERSE_OFFLOAD_HPP
#define KORDO_FPGA_REVERSE_OFFLOAD_HPP

#include <atomic>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include <libmirtu.h>

#include "kordo/task-info-registration.h"

class FPGAPinnedAllocator;

//! The host side of reverse offload: the device's accelerators ask the host
//! to run tasks through the spawn-out queue and wait for the report on the
//! spawn-in queue.  The service polls for such requests, stages the data
//! they name from FPGA memory into host buffers, runs the task's host
//! implementation, writes the results back and reports the end.
//!
//! The host task runs inside the service's own function, not as a task of
//! its own: it has no dependences, no parent and no scheduling, and a
//! kordo_taskwait inside it waits for the service's children, not its own.
//! With pinned polling the service never yields its worker, so a program
//! with reverse offload needs one CPU more than its own tasks use.
//!
//! Everything in a request is written by the accelerator: before a request
//! runs, its copies' argument indices, sizes and pool ranges and its
//! argument count are checked, and each violation is fatal, naming the
//! type and the field.
//!
//! Threads: the service runs on one worker, the only taker of its device's
//! requests in the process; the flags are atomic.
class FPGAReverseOffload {
public:
	typedef std::unordered_map<uint64_t, kordo_task_info_t *> reverse_map_t;
	//! A pause of the given microseconds between empty polls and between
	//! tries of a report that finds the spawn-in queue full.
	typedef std::function<void(uint64_t)> pause_t;

	//! The widest argument the request's 64-bit argument words carry.
	static constexpr int MaxArgumentSize = 8;
	//! The trace value of the begin and end events of a host task.
	static constexpr uint64_t EventValue = 36;

	//! 2^33 + hash of a host type's device function name -> its record.
	//! Function-local static, written and read under TaskInfoManager's
	//! lock, only read once the service runs.
	static reverse_map_t &getReverseMap()
	{
		static reverse_map_t _reverseMap;
		return _reverseMap;
	}

	FPGAReverseOffload(FPGAPinnedAllocator &allocator, uint64_t pollingPeriodUs, bool isPinnedPolling, bool isInstrumented);

	//! Spawns the service's function ("FPGA reverse offload service").
	void initializeService();
	//! Asks the service to stop and waits until its function has completed;
	//! a request under way is completed and reported first.
	void shutdownService();

	static void serviceFunction(void *data);
	static void serviceCompleted(void *data);

	//! The loop of the service's function, until stopped.
	void serviceLoop();

	//! Runs one request and reports it (the record stays the caller's).
	void runTask(mirtu_newtask *task);

	//! Fatal, naming the type, for a host type with an argument the request
	//! cannot carry.
	static void checkHostType(const kordo_task_info_t *info);

	//! Fatal, naming the type and the field, for a request that would reach
	//! host memory outside its record or FPGA memory outside the pool.
	void checkRequest(const mirtu_newtask &task, const kordo_task_info_t *info) const;

	//! For tests that run the loop on a thread of their own: the timed wait
	//! of the blocking interface needs a worker.
	void setPause(pause_t pause)
	{
		_pause = std::move(pause);
	}

	//! The service's stop flag, for tests that run the loop themselves.
	void requestStop()
	{
		_stopService.store(true, std::memory_order_release);
	}

private:
	std::atomic<bool> _stopService;
	std::atomic<bool> _finishedService;
	uint64_t _pollingPeriodUs;
	FPGAPinnedAllocator &_allocator;
	bool _isPinnedPolling;
	bool _isInstrumented;
	pause_t _pause;

	bool stopRequested() const
	{
		return _stopService.load(std::memory_order_acquire);
	}

	void report(const mirtu_newtask &task);
};

#endif // KORDO_FPGA_REVERSE_OFFLOAD_HPP
