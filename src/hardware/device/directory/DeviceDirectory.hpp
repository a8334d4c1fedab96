#ifndef KORDO_DEVICE_DIRECTORY_HPP
#define KORDO_DEVICE_DIRECTORY_HPP

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "IntervalMap.hpp"
#include "dependencies/DataAccessType.hpp"
#include "hardware/device/AcceleratorStream.hpp"
#include "hardware/device/AcceleratorStreamThreadSafe.hpp"
#include "kordo/devices.h"
#include "tasks/SymbolRepresentation.hpp"

class Accelerator;
class Task;

//! The runtime's software coherence directory: per host interval, which
//! accelerators (the host, handle 0, included) hold a valid copy and in
//! which device allocation.
//!
//! Before a task runs, register_regions queues on the task's stream the
//! copies that bring its inputs to its accelerator and updates the states
//! for its outputs; the copies and the predicates that mark copied data
//! valid run later, from the passes of whoever services that stream (the
//! accelerator's service, the worker of a host task, the taskwait service).
//! At a taskwait, taskwait flushes each interval to its home and forgets the
//! device copies.
//!
//! Locks: _device_directory_mutex holds one task's whole registration; the
//! map's mutex is taken inside it (never the other way round), and every
//! read or change of an entry holds the map's mutex.  Queued predicates
//! take only the map's mutex.  The taskwait stream is thread-safe: any
//! thread queues on it; _taskwaitServicing orders who services it once the
//! service is not running (see taskwait).
class DeviceDirectory {
public:
	typedef IntervalMap::range_t range_t;
	typedef std::function<void()> release_t;
	typedef std::shared_ptr<DeviceAllocation> allocation_t;

private:
	//! Held for the whole registration of one task.
	std::mutex _device_directory_mutex;
	//! Every accelerator in device-type order; a handle is a position here.
	std::vector<Accelerator *> _accelerators;
	//! Per device type, its handles in order.
	std::vector<std::vector<int>> _directory_handles_devicetype_deviceid;
	//! The allocations of the symbols of the task being registered, which
	//! must not be freed meanwhile; under _device_directory_mutex.
	std::vector<allocation_t> _symbol_allocations;
	IntervalMap _dirMap;
	AcceleratorStreamThreadSafe _taskwaitStream;

	//! Set by shutdownTaskwaitService.
	std::atomic<bool> _stopService;
	//! Set by the service's completion callback.
	std::atomic<bool> _finishedService;

	//! Whoever services the taskwait stream while the service does not run
	//! holds this; protects _taskwaitServiceRunning.
	std::mutex _taskwaitServicing;
	//! From initializeTaskwaitService until the service's last pass.
	bool _taskwaitServiceRunning;
	//! Whether initializeTaskwaitService spawned the service; written and
	//! read by the thread that starts and stops the device services.
	bool _taskwaitServiceSpawned;
	//! Taskwaits queued on the stream and not released; under the map's
	//! mutex.
	size_t _pendingTaskwaits;

	//! The round robin of affinity without data; process-wide.
	static std::atomic<unsigned int> _affinityCounter;

	allocation_t getDeviceAllocation(int handle, const SymbolRepresentation &symbol);
	allocation_t getNewAllocation(int handle, const SymbolRepresentation &symbol);
	void processSymbol(int handle, void *extra, AcceleratorStream *stream, SymbolRepresentation &symbol, const allocation_t &allocation);
	void processRegion(int handle, void *extra, AcceleratorStream *stream, const DataAccessRegion &region, DataAccessType type, const allocation_t &allocation);

	//! The copy of entry's data from its first valid location to
	//! destination, queued on stream; with the map's mutex held.
	void generateCopy(AcceleratorStream *stream, const DirectoryEntry &entry, int destination, void *extra);

	//! A predicate that answers true once every entry of range is valid at
	//! handle.
	AcceleratorStream::predicate_t awaitToValid(const range_t &range, int handle);
	//! A predicate that answers true once arrival is set.
	static AcceleratorStream::predicate_t awaitArrival(const DirectoryEntry::arrival_t &arrival);

	//! A predicate, queued behind a copy, that records its arrival and makes
	//! every entry of range valid at handle where target (the allocation the
	//! copy went to) is still handle's.
	AcceleratorStream::predicate_t markValid(const range_t &range, int handle, const allocation_t &target,
		const DirectoryEntry::arrival_t &arrival);

	//! The read and read-write steps' wait for a copy that another task
	//! queued to handle.
	AcceleratorStream::predicate_t awaitPendingCopy(const DirectoryEntry &entry, int handle);

	//! Brings home, before the symbol's allocation replaces it, the data
	//! of range that lives only in an older allocation of handle, on a
	//! private stream serviced to completion; answers the ranges and old
	//! allocations it copied.  Under _device_directory_mutex, without the
	//! map's.
	std::vector<std::pair<range_t, const DeviceAllocation *>> bringHomeFromOldAllocations(
		int handle, void *extra, const range_t &range, const allocation_t &allocation);

	//! The taskwait listener's work on range, with the map's mutex held.
	void flushLocked(const range_t &range);
	//! With the map's lock held: true, after the flush, when a taskwait over
	//! range could release at once.
	bool releaseAtOnceLocked(const range_t &range);

	static void taskwaitServiceBody(void *directory);
	static void taskwaitServiceCompleted(void *directory);

public:
	//! Gives every accelerator its handle (its position in accelerators,
	//! whose first must be the host's).
	DeviceDirectory(const std::vector<Accelerator *> &accelerators);

	//! Gives back every device allocation the map holds; the accelerators
	//! must still exist.
	~DeviceDirectory();

	//! Whether an accelerator besides the host's exists.  With the host
	//! alone every location is the host, always valid: registering a host
	//! task's regions would change nothing and queue nothing.
	inline bool hasDevices() const
	{
		return _accelerators.size() > 1;
	}

	//! For a task that uses the directory: its accelerator (the host's for
	//! a host task), its stream and its symbols.  Always true.
	bool register_regions(Task *task);

	//! Registers symbols as the accesses of a task on accelerator, queueing
	//! the copies on stream; extra goes to the copies.  Always true.
	bool register_regions(const TaskSymbols<SymbolRepresentation> &symbols, Accelerator *accelerator, AcceleratorStream *stream, void *extra);

	//! Flushes region to its homes and forgets the device copies, then
	//! calls release.  With nothing on its way home and nothing pending on
	//! the taskwait stream, release runs at once on the calling thread;
	//! otherwise on the taskwait service, or on the calling thread (before
	//! this returns) once the service does not run.  Any thread.
	void taskwait(const DataAccessRegion &region, release_t release);

	//! taskwait's own first step, without a release to call: true when
	//! region would be released at once (it is flushed then, as taskwait
	//! does); false, having changed nothing that taskwait would not,
	//! otherwise, and the caller goes through taskwait.  Lets the caller
	//! release many regions together.  Any thread.
	bool releasesAtOnce(const DataAccessRegion &region);

	//! The preferred device of type deviceType (its vendor id) for a task
	//! with those symbols: 0 with an empty directory, the only one of the
	//! type, the one holding most of the task's input bytes, or the next in
	//! turn when none holds any.  Any thread.  (Spelled so.)
	int computeAffininty(const TaskSymbols<SymbolRepresentation> &symbols, int deviceType);

	//! Spawns the "Taskwait service" (not without device accelerators,
	//! where it would never have work); stops and waits for it.
	void initializeTaskwaitService();
	void shutdownTaskwaitService();

	//! The directory in the printed format; print writes it on standard
	//! output.  Both take the map's mutex.
	std::string toString();
	void print();

	//! kordo_set_noflush: the region's entries skip the next flush.
	void setNoFlush(const DataAccessRegion &region);

	//! kordo_set_home: the region's entries flush to handle.
	void setHome(const DataAccessRegion &region, int handle);

	inline IntervalMap &getIntervalMap()
	{
		return _dirMap;
	}

	inline Accelerator *getAcceleratorByHandle(int handle) const
	{
		return _accelerators[handle];
	}

	inline const std::vector<Accelerator *> &getAccelerators() const
	{
		return _accelerators;
	}

	//! The handles of one device type, in order.
	inline const std::vector<int> &getHandles(int deviceType) const
	{
		return _directory_handles_devicetype_deviceid[deviceType];
	}

	inline bool shouldStopService() const
	{
		// Pairs with the release store of shutdownTaskwaitService.
		return _stopService.load(std::memory_order_acquire);
	}

	//! Taskwaits queued on the stream and not released yet; for tests.
	size_t getPendingTaskwaits();

	//! Services the taskwait stream until nothing is pending: the service's
	//! pass.  Only the running service, or a caller that holds the servicing
	//! turn; tests that play the service (playTaskwaitService).
	void drainTaskwaitStream();

	//! Test seam: taskwaits leave the stream to a service (running) that
	//! the test plays with drainTaskwaitStream, without spawning one.
	void playTaskwaitService(bool running)
	{
		std::lock_guard<std::mutex> servicing(_taskwaitServicing);
		_taskwaitServiceRunning = running;
	}
};

namespace DeviceDirectoryInstance {
	//! The directory, from the hardware information's initialize to its
	//! shutdown.
	extern DeviceDirectory *instance;

	//! devices.directory, read once when the library is loaded.
	extern bool useDirectory;
}

#endif // KORDO_DEVICE_DIRECTORY_HPP
