#include <cassert>
#include <cinttypes>
#include <cstdio>

#include "DeviceDirectory.hpp"
#include "hardware/device/Accelerator.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "lowlevel/SpinWait.hpp"
#include "support/config/ConfigVariable.hpp"
#include "system/BlockingAPI.hpp"
#include "tasks/SpawnFunction.hpp"
#include "tasks/SymbolRepresentation.hpp"
#include "tasks/Task.hpp"

DeviceDirectory *DeviceDirectoryInstance::instance = nullptr;
bool DeviceDirectoryInstance::useDirectory = ConfigVariable<bool>("devices.directory").getValue();

std::atomic<unsigned int> DeviceDirectory::_affinityCounter(0);

namespace {
	typedef AcceleratorStream::predicate_t predicate_t;

	const char *const outOfDeviceMemory = "Device Allocation: Out of space in device memory after already trying to free unused memory";

	//! Set while this thread drains the taskwait stream: a taskwait that a
	//! release makes on it only queues, the drain goes on until the stream
	//! is empty.
	thread_local bool drainingTaskwaitStream = false;

	inline bool isEmptySymbol(const SymbolRepresentation &symbol)
	{
		// A symbol that the task declared no access for has nothing to move.
		return symbol.getHostRegion().getSize() == 0;
	}
}

DeviceDirectory::DeviceDirectory(const std::vector<Accelerator *> &accelerators) :
	_device_directory_mutex(),
	_accelerators(accelerators),
	_directory_handles_devicetype_deviceid(kordo_device_type_num),
	_symbol_allocations(),
	_dirMap((int) accelerators.size()),
	_taskwaitStream(),
	_stopService(false),
	_finishedService(false),
	_taskwaitServicing(),
	_taskwaitServiceRunning(false),
	_taskwaitServiceSpawned(false),
	_pendingTaskwaits(0)
{
	assert(!_accelerators.empty());
	assert(_accelerators[0]->getDeviceType() == kordo_host_device && "the host is handle 0");
	for (size_t handle = 0; handle < _accelerators.size(); handle++) {
		Accelerator *accelerator = _accelerators[handle];
		assert(accelerator != nullptr);
		accelerator->setDirectoryHandle((int) handle);
		_directory_handles_devicetype_deviceid[accelerator->getDeviceType()].push_back((int) handle);
	}
}

DeviceDirectory::~DeviceDirectory()
{
	for (int handle = 1; handle < (int) _accelerators.size(); handle++)
		_dirMap.freeAllocationsForHandle(handle, IntervalMap::allocation_list_t());
}

bool DeviceDirectory::register_regions(Task *task)
{
	assert(task != nullptr);
	if (task->ignoreDirectory())
		return true;
	if (task->getDeviceType() == kordo_host_device)
		task->setAccelerator(_accelerators[0]);
	assert(task->getAccelerator() != nullptr);
	return register_regions(task->getSymbolInfo(), task->getAccelerator(), task->getAcceleratorStream(), task);
}

bool DeviceDirectory::register_regions(const TaskSymbols<SymbolRepresentation> &symbols, Accelerator *accelerator, AcceleratorStream *stream, void *extra)
{
	if (symbols.empty())
		return true;
	assert(accelerator != nullptr);
	assert(stream != nullptr);

	std::lock_guard<std::mutex> guard(_device_directory_mutex);
	const int handle = accelerator->getDirectoryHandler();
	assert(handle >= 0 && (size_t) handle < _accelerators.size() && _accelerators[handle] == accelerator);

	_symbol_allocations.clear();
	_symbol_allocations.resize(symbols.size());
	for (size_t i = 0; i < symbols.size(); i++) {
		if (!isEmptySymbol(symbols[i]))
			_symbol_allocations[i] = getDeviceAllocation(handle, symbols[i]);
	}
	for (size_t i = 0; i < symbols.size(); i++) {
		if (!isEmptySymbol(symbols[i]))
			processSymbol(handle, extra, stream, symbols[i], _symbol_allocations[i]);
	}
	_symbol_allocations.clear();
	return true;
}

DeviceDirectory::allocation_t DeviceDirectory::getDeviceAllocation(int handle, const SymbolRepresentation &symbol)
{
	const range_t range = IntervalMap::rangeOf(symbol.getHostRegion());
	allocation_t found;
	bool sameEverywhere = true;
	{
		std::lock_guard<std::mutex> guard(_dirMap.getMutex());
		_dirMap.addRangeLocked(range);
		bool first = true;
		_dirMap.applyToRangeLocked(range, [&](DirectoryEntry &entry) -> bool {
			if (first) {
				found = entry.getDeviceAllocation(handle);
				first = false;
			} else if (entry.peekDeviceAllocation(handle) != found.get()) {
				sameEverywhere = false;
				return false;
			}
			return true;
		});
	}
	if (found != nullptr && sameEverywhere && found->getHostEnd() >= range.second)
		return found;
	return getNewAllocation(handle, symbol);
}

DeviceDirectory::allocation_t DeviceDirectory::getNewAllocation(int handle, const SymbolRepresentation &symbol)
{
	Accelerator *accelerator = _accelerators[handle];
	Accelerator::allocation_result_t result = accelerator->createNewDeviceAllocation(symbol.getHostRegion());
	if (!result.second) {
		// What this task's other symbols use stays.
		const IntervalMap::allocation_list_t untouchable(_symbol_allocations);
		_dirMap.freeAllocationsForHandle(handle, untouchable);
		result = accelerator->createNewDeviceAllocation(symbol.getHostRegion());
		FatalErrorHandler::failIf(!result.second, outOfDeviceMemory);
	}

	const allocation_t &allocation = result.first;
	assert(allocation != nullptr);
	const range_t range = IntervalMap::rangeOf(allocation->getHostRegion());
	std::lock_guard<std::mutex> guard(_dirMap.getMutex());
	_dirMap.addRangeLocked(range);
	// Entries that still hold an older allocation keep it until the symbol
	// is processed, which may first copy their data out of it.
	_dirMap.applyToRangeLocked(range, [&](DirectoryEntry &entry) -> bool {
		if (entry.peekDeviceAllocation(handle) == nullptr)
			entry.setDeviceAllocation(handle, allocation);
		return true;
	});
	return allocation;
}

void DeviceDirectory::processSymbol(int handle, void *extra, AcceleratorStream *stream, SymbolRepresentation &symbol, const allocation_t &allocation)
{
	symbol.setSymbolTranslation(allocation);
	for (const DataAccessRegion &region : symbol.getInputRegions())
		processRegion(handle, extra, stream, region, READ_ACCESS_TYPE, allocation);
	for (const DataAccessRegion &region : symbol.getOutputRegions())
		processRegion(handle, extra, stream, region, WRITE_ACCESS_TYPE, allocation);
	for (const DataAccessRegion &region : symbol.getInputOutputRegions())
		processRegion(handle, extra, stream, region, READWRITE_ACCESS_TYPE, allocation);
}

std::vector<std::pair<DeviceDirectory::range_t, const DeviceAllocation *>> DeviceDirectory::bringHomeFromOldAllocations(
	int handle, void *extra, const range_t &range, const allocation_t &allocation)
{
	std::vector<std::pair<range_t, const DeviceAllocation *>> copied;
	AcceleratorStream stream;
	{
		std::lock_guard<std::mutex> guard(_dirMap.getMutex());
		_dirMap.addRangeLocked(range);
		_dirMap.applyToRangeLocked(range, [&](DirectoryEntry &entry) -> bool {
			const DeviceAllocation *old = entry.peekDeviceAllocation(handle);
			if (old != allocation.get() && (entry.isModified(handle) || entry.isOnlyValidLocation(handle))) {
				if (entry.isPending(0)) {
					// A host reader's copy of these bytes is on its way, and
					// holds the old allocation: a second copy would write
					// them again under that reader once the first had
					// landed.  Its stream is serviced by the reader's own
					// thread, which holds no directory lock meanwhile.
					stream.addOperation(awaitPendingCopy(entry, 0));
				} else {
					// The source's translation is taken now, from the old
					// allocation.
					generateCopy(&stream, entry, 0, extra);
					allocation_t held = entry.getDeviceAllocation(handle);
					// The old device memory outlives the copy.
					stream.addOperation(predicate_t([held]() -> bool { return true; }));
				}
				copied.emplace_back(entry.getRange(), old);
			}
			return true;
		});
	}
	// Meanwhile the entries still say where the data is, and that is where
	// others find it.
	while (stream.streamPendingExecutors())
		stream.streamServiceLoop();
	return copied;
}

void DeviceDirectory::processRegion(int handle, void *extra, AcceleratorStream *stream, const DataAccessRegion &region, DataAccessType type, const allocation_t &allocation)
{
	const range_t range = IntervalMap::rangeOf(region);

	// Data that lives only in handle's old allocation (its modified copy, or
	// its only valid one, a device home's after a taskwait) comes home
	// before the old allocation gives way.  Queued on the task's stream
	// instead, the host would be marked valid before the copy had landed,
	// and a concurrent reader would take stale host data.
	std::vector<std::pair<range_t, const DeviceAllocation *>> copiedHome;
	if (handle != 0 && type != WRITE_ACCESS_TYPE)
		copiedHome = bringHomeFromOldAllocations(handle, extra, range, allocation);

	std::lock_guard<std::mutex> guard(_dirMap.getMutex());
	_dirMap.addRangeLocked(range);
	_dirMap.applyToRangeLocked(range, [&](DirectoryEntry &entry) -> bool {
		// The old allocation gives way to the symbol's.
		if (handle != 0 && entry.peekDeviceAllocation(handle) != allocation.get()) {
			const bool onlyThere = entry.isModified(handle) || entry.isOnlyValidLocation(handle);
			if (onlyThere && type != WRITE_ACCESS_TYPE) {
				const DeviceAllocation *old = entry.peekDeviceAllocation(handle);
				bool isHome = false;
				for (const std::pair<range_t, const DeviceAllocation *> &copy : copiedHome) {
					if (copy.second == old && copy.first.first <= entry.getLeft() && entry.getRight() <= copy.first.second)
						isHome = true;
				}
				if (isHome) {
					entry.setValid(0);
				} else {
					generateCopy(stream, entry, 0, extra);
					allocation_t held = entry.getDeviceAllocation(handle);
					stream->addOperation(predicate_t([held]() -> bool { return true; }));
				}
				entry.setModified(0);
			}
			entry.setInvalid(handle);
			entry.setArrival(handle, nullptr);
			entry.setDeviceAllocation(handle, allocation);
		}

		switch (type) {
			case READ_ACCESS_TYPE:
				if (entry.isValid(handle)) {
				} else if (entry.isPending(handle)) {
					stream->addOperation(awaitPendingCopy(entry, handle));
				} else {
					generateCopy(stream, entry, handle, extra);
					entry.setPending(handle);
					if (entry.getModifiedLocation() >= 0)
						entry.setValid(entry.getModifiedLocation());
					entry.setModified(DirectoryEntry::NOT_MODIFIED);
					DirectoryEntry::arrival_t arrival = std::make_shared<std::atomic<bool>>(false);
					entry.setArrival(handle, arrival);
					stream->addOperation(markValid(entry.getRange(), handle, allocation, arrival));
				}
				break;
			case WRITE_ACCESS_TYPE:
				entry.clearValid();
				entry.setModified(handle);
				entry.setValid(handle);
				break;
			case READWRITE_ACCESS_TYPE:
				if (entry.isPending(handle)) {
					stream->addOperation(awaitPendingCopy(entry, handle));
				} else if (entry.isValid(handle)) {
					entry.clearValid();
					entry.setModified(handle);
					entry.setValid(handle);
				} else {
					generateCopy(stream, entry, handle, extra);
					entry.clearValid();
					entry.setModified(handle);
					entry.setPending(handle);
					DirectoryEntry::arrival_t arrival = std::make_shared<std::atomic<bool>>(false);
					entry.setArrival(handle, arrival);
					stream->addOperation(markValid(entry.getRange(), handle, allocation, arrival));
				}
				break;
			default:
				assert(false && "symbols file their accesses as read, write or read-write");
		}
		return true;
	});
}

namespace {
	//! The copy, holding the allocations it reads and writes until it has
	//! finished: another task's registration may replace them in the entry
	//! meanwhile (a reader with a larger symbol on the source device), and
	//! their memory must not go back, or be handed out again, under it.
	AcceleratorStream::executor_t holding(AcceleratorStream::executor_t copy,
		const std::shared_ptr<DeviceAllocation> &source, const std::shared_ptr<DeviceAllocation> &destination)
	{
		if (source == nullptr && destination == nullptr)
			return copy;
		return AcceleratorStream::executor_t([copy, source, destination]() -> predicate_t {
			predicate_t done = copy();
			return predicate_t([done, source, destination]() -> bool { return done(); });
		});
	}
}

void DeviceDirectory::generateCopy(AcceleratorStream *stream, const DirectoryEntry &entry, int destination, void *extra)
{
	assert(stream != nullptr);
	const int source = entry.getFirstValidLocation(destination);
	const uintptr_t hostAddress = entry.getLeft();
	const size_t size = entry.getSize();
	void *const host = (void *) hostAddress;
	void *const sourceAddress = (void *) ((source > 0) ? entry.getTranslation(source, hostAddress) : hostAddress);
	void *const destinationAddress = (void *) ((destination > 0) ? entry.getTranslation(destination, hostAddress) : hostAddress);
	const allocation_t sourceAllocation = (source > 0) ? entry.getDeviceAllocation(source) : nullptr;
	const allocation_t destinationAllocation = (destination > 0) ? entry.getDeviceAllocation(destination) : nullptr;

	Accelerator *sourceAccelerator = _accelerators[source];
	Accelerator *destinationAccelerator = _accelerators[destination];
	const kordo_device_t sourceType = sourceAccelerator->getDeviceType();
	const kordo_device_t destinationType = destinationAccelerator->getDeviceType();

	if (sourceType == kordo_host_device) {
		stream->addOperation(holding(destinationAccelerator->copy_in(destinationAddress, sourceAddress, size, extra),
			sourceAllocation, destinationAllocation));
	} else if (destinationType == kordo_host_device) {
		stream->addOperation(holding(sourceAccelerator->copy_out(destinationAddress, sourceAddress, size, extra),
			sourceAllocation, destinationAllocation));
	} else if (sourceType == destinationType && (sourceType == kordo_cuda_device || sourceType == kordo_fpga_device)) {
		stream->addOperation(holding(destinationAccelerator->copy_between(destinationAddress, destinationAccelerator->getDeviceHandler(),
			sourceAddress, sourceAccelerator->getDeviceHandler(), size, extra), sourceAllocation, destinationAllocation));
	} else {
		// Through the data's own host bytes, which are not valid anyway: the
		// host would have been the source otherwise.
		stream->addOperation(holding(sourceAccelerator->copy_out(host, sourceAddress, size, extra), sourceAllocation, nullptr));
		stream->addOperation(holding(destinationAccelerator->copy_in(destinationAddress, host, size, extra), nullptr, destinationAllocation));
	}
}

predicate_t DeviceDirectory::awaitToValid(const range_t &range, int handle)
{
	return predicate_t([this, range, handle]() -> bool {
		return _dirMap.applyToRange(range, [handle](DirectoryEntry &entry) -> bool {
			return entry.isValid(handle);
		});
	});
}

predicate_t DeviceDirectory::awaitArrival(const DirectoryEntry::arrival_t &arrival)
{
	return predicate_t([arrival]() -> bool {
		// Pairs with the release store of markValid: the copied bytes are
		// seen.
		return arrival->load(std::memory_order_acquire);
	});
}

predicate_t DeviceDirectory::markValid(const range_t &range, int handle, const allocation_t &target,
	const DirectoryEntry::arrival_t &arrival)
{
	// The target is held, so no later allocation can take its address; a
	// host copy has no allocation to compare.
	return predicate_t([this, range, handle, target, arrival]() -> bool {
		_dirMap.applyToRange(range, [handle, &target, &arrival](DirectoryEntry &entry) -> bool {
			// A copy that went to an allocation the entry gave up since makes
			// no location valid: the new allocation has its own copy coming.
			if (handle == 0 || entry.peekDeviceAllocation(handle) == target.get()) {
				entry.setValid(handle);
				if (entry.getArrival(handle) == arrival)
					entry.setArrival(handle, nullptr);
			}
			return true;
		});
		// Pairs with the acquire load of awaitArrival.
		arrival->store(true, std::memory_order_release);
		return true;
	});
}

predicate_t DeviceDirectory::awaitPendingCopy(const DirectoryEntry &entry, int handle)
{
	// The reader waits for the copy into its own allocation: the entries
	// may be valid sooner through a newer one, or never, once split or
	// forgotten.
	DirectoryEntry::arrival_t arrival = entry.getArrival(handle);
	if (arrival != nullptr)
		return awaitArrival(arrival);
	return awaitToValid(entry.getRange(), handle);
}

void DeviceDirectory::flushLocked(const range_t &range)
{
	// Whole entries again: others may have split the region's since.
	_dirMap.addRangeLocked(range);
	_dirMap.applyToRangeLocked(range, [](DirectoryEntry &entry) -> bool {
		if (!entry.getNoFlush()) {
			const int home = entry.getHome();
			entry.clearAllocations(home);
			entry.setModified(DirectoryEntry::NOT_MODIFIED);
			entry.setValid(home);
		}
		return true;
	});
	_dirMap.remRangeOnFlushLocked(range, 0);
}

bool DeviceDirectory::releaseAtOnceLocked(const range_t &range)
{
	// Behind a pending taskwait the release waits its turn.
	if (_pendingTaskwaits != 0)
		return false;
	// A region the map knows nothing of is home, valid and flushed already:
	// the entries made for it below would be removed again by the flush
	// (what a host-only program's taskwait would pay on every region its
	// children touched).
	bool known = false;
	_dirMap.forEachIntersectingLocked(range, [&known](DirectoryEntry &) { known = true; });
	if (!known)
		return true;

	// Whole entries, or the walks would skip the ones that straddle the
	// region's ends and release data that never came home.
	_dirMap.addRangeLocked(range);
	bool needsCopy = false;
	_dirMap.applyToRangeLocked(range, [&needsCopy](DirectoryEntry &entry) -> bool {
		needsCopy = !entry.getNoFlush() && !entry.isValid(entry.getHome());
		return !needsCopy;
	});
	if (needsCopy)
		return false;
	// Nothing to wait for: no polling service in the way.
	flushLocked(range);
	return true;
}

bool DeviceDirectory::releasesAtOnce(const DataAccessRegion &region)
{
	std::lock_guard<std::mutex> guard(_dirMap.getMutex());
	return releaseAtOnceLocked(IntervalMap::rangeOf(region));
}

void DeviceDirectory::taskwait(const DataAccessRegion &region, release_t release)
{
	const range_t range = IntervalMap::rangeOf(region);
	{
		std::unique_lock<std::mutex> guard(_dirMap.getMutex());
		if (releaseAtOnceLocked(range)) {
			guard.unlock();
			release();
			return;
		}
		_dirMap.addRangeLocked(range);

		_pendingTaskwaits++;
		_dirMap.applyToRangeLocked(range, [&](DirectoryEntry &entry) -> bool {
			const int home = entry.getHome();
			if (entry.getNoFlush() || entry.isValid(home))
				return true;
			if (home != 0 && entry.peekDeviceAllocation(home) == nullptr) {
				// A home the data has never been on has no memory for it yet.
				Accelerator *accelerator = _accelerators[home];
				Accelerator::allocation_result_t result = accelerator->createNewDeviceAllocation(entry.getDataAccessRegion());
				if (!result.second) {
					_dirMap.freeAllocationsForHandleLocked(home, IntervalMap::allocation_list_t());
					result = accelerator->createNewDeviceAllocation(entry.getDataAccessRegion());
					FatalErrorHandler::failIf(!result.second, outOfDeviceMemory);
				}
				entry.setDeviceAllocation(home, result.first);
			}
			generateCopy(&_taskwaitStream, entry, home, nullptr);
			return true;
		});

		// Reached once those copies are done.
		_taskwaitStream.addOperation(predicate_t([this, range, release]() -> bool {
			_taskwaitStream.streamAddEventListener(predicate_t([this, range, release]() -> bool {
				{
					std::lock_guard<std::mutex> listenerGuard(_dirMap.getMutex());
					flushLocked(range);
					assert(_pendingTaskwaits > 0);
					_pendingTaskwaits--;
				}
				release();
				return true;
			}));
			return true;
		}));
	}

	if (drainingTaskwaitStream)
		return;
	std::lock_guard<std::mutex> servicing(_taskwaitServicing);
	// Once the service does not run, nobody else would ever reach the
	// release: the shutdown waits for the program's spawned functions only
	// after the device services stopped.
	if (!_taskwaitServiceRunning)
		drainTaskwaitStream();
}

void DeviceDirectory::drainTaskwaitStream()
{
	const bool wasDraining = drainingTaskwaitStream;
	drainingTaskwaitStream = true;
	while (_taskwaitStream.streamPendingExecutors())
		_taskwaitStream.streamServiceLoop();
	drainingTaskwaitStream = wasDraining;
}

size_t DeviceDirectory::getPendingTaskwaits()
{
	std::lock_guard<std::mutex> guard(_dirMap.getMutex());
	return _pendingTaskwaits;
}

void DeviceDirectory::taskwaitServiceBody(void *directory)
{
	DeviceDirectory *self = (DeviceDirectory *) directory;
	assert(self != nullptr);
	while (!self->shouldStopService()) {
		self->drainTaskwaitStream();
		BlockingAPI::waitForUs(300);
	}

	// The last pass and the hand-over are one step for the callers of
	// taskwait: one that queued before it is served here, one that queued
	// after it finds the service gone and drains the stream itself.
	std::lock_guard<std::mutex> servicing(self->_taskwaitServicing);
	self->drainTaskwaitStream();
	self->_taskwaitServiceRunning = false;
}

void DeviceDirectory::taskwaitServiceCompleted(void *directory)
{
	DeviceDirectory *self = (DeviceDirectory *) directory;
	assert(self != nullptr);
	// Pairs with the acquire loads of shutdownTaskwaitService.
	self->_finishedService.store(true, std::memory_order_release);
}

void DeviceDirectory::initializeTaskwaitService()
{
	// With the host alone every location is the host, valid: a taskwait
	// never has anything to bring home, and always releases at once.  No
	// polling task then, and no CPU time for it.
	if (_accelerators.size() == 1)
		return;
	{
		std::lock_guard<std::mutex> servicing(_taskwaitServicing);
		_taskwaitServiceRunning = true;
	}
	_taskwaitServiceSpawned = true;
	SpawnFunction::spawnFunction(taskwaitServiceBody, this, taskwaitServiceCompleted, this, "Taskwait service", false);
}

void DeviceDirectory::shutdownTaskwaitService()
{
	// Pairs with the acquire load of shouldStopService.
	_stopService.store(true, std::memory_order_release);
	if (!_taskwaitServiceSpawned)
		return;
	while (!_finishedService.load(std::memory_order_acquire))
		spinWait();
	spinWaitRelease();
}

int DeviceDirectory::computeAffininty(const TaskSymbols<SymbolRepresentation> &symbols, int deviceType)
{
	assert(deviceType >= 0 && deviceType < kordo_device_type_num);
	const std::vector<int> &handles = _directory_handles_devicetype_deviceid[deviceType];
	if (_dirMap.empty() || handles.empty())
		return 0;
	if (handles.size() == 1)
		return _accelerators[handles[0]]->getVendorDeviceId();

	std::vector<size_t> bytes(handles.size(), 0);
	bool counted = false;
	auto count = [&](const DataAccessRegion &region) {
		const range_t range = IntervalMap::rangeOf(region);
		_dirMap.forEachIntersectingLocked(range, [&](DirectoryEntry &entry) {
			const range_t overlap = entry.getIntersection(range);
			for (size_t i = 0; i < handles.size(); i++) {
				if (entry.isValid(handles[i])) {
					bytes[i] += (size_t) (overlap.second - overlap.first);
					counted = true;
				}
			}
		});
	};
	{
		std::lock_guard<std::mutex> guard(_dirMap.getMutex());
		for (const SymbolRepresentation &symbol : symbols) {
			for (const DataAccessRegion &region : symbol.getInputRegions())
				count(region);
			for (const DataAccessRegion &region : symbol.getInputOutputRegions())
				count(region);
		}
	}

	if (!counted) {
		const unsigned int turn = _affinityCounter.fetch_add(1, std::memory_order_relaxed);
		return _accelerators[handles[turn % handles.size()]]->getVendorDeviceId();
	}

	size_t best = 0;
	for (size_t i = 1; i < handles.size(); i++) {
		if (bytes[i] > bytes[best])
			best = i;
	}
	return _accelerators[handles[best]]->getVendorDeviceId();
}

std::string DeviceDirectory::toString()
{
	static const char *const statusLetters[] = {"V", "I", "P"};
	std::string text = "BEGIN OF DIR\n\n";
	char line[256];

	std::lock_guard<std::mutex> guard(_dirMap.getMutex());
	for (IntervalMap::iterator it = _dirMap.begin(); it != _dirMap.end(); ++it) {
		const DirectoryEntry &entry = *it->second;
		snprintf(line, sizeof(line), "---------[%p,%p] \t", (void *) entry.getLeft(), (void *) entry.getRight());
		text += line;
		snprintf(line, sizeof(line), "%d\n", entry.getModifiedLocation());
		text += line;
		for (int handle = 0; handle < entry.getNumberOfLocations(); handle++) {
			snprintf(line, sizeof(line), "\t[%lu] ", (unsigned long) handle);
			text += line;
			snprintf(line, sizeof(line), "%s\t", statusLetters[entry.getStatus(handle)]);
			text += line;
			const DeviceAllocation *allocation = entry.peekDeviceAllocation(handle);
			if (allocation != nullptr) {
				snprintf(line, sizeof(line), "[%p,%p](count: %lX) HOME: %X\t",
					(void *) allocation->getDeviceBase(), (void *) allocation->getDeviceEnd(),
					(unsigned long) entry.getAllocationHolders(handle), (unsigned int) entry.getHome());
				text += line;
			} else {
				text += "none\t";
			}
			text += "\n";
		}
		text += "-------------------------------\n";
	}
	text += "END OF DIR\n\n";
	return text;
}

void DeviceDirectory::print()
{
	const std::string text = toString();
	fwrite(text.data(), 1, text.size(), stdout);
	fflush(stdout);
}

void DeviceDirectory::setNoFlush(const DataAccessRegion &region)
{
	const range_t range = IntervalMap::rangeOf(region);
	std::lock_guard<std::mutex> guard(_dirMap.getMutex());
	_dirMap.addRangeLocked(range);
	_dirMap.applyToRangeLocked(range, [](DirectoryEntry &entry) -> bool {
		entry.setNoFlushState(true);
		return true;
	});
}

void DeviceDirectory::setHome(const DataAccessRegion &region, int handle)
{
	assert(handle >= 0 && (size_t) handle < _accelerators.size());
	const range_t range = IntervalMap::rangeOf(region);
	std::lock_guard<std::mutex> guard(_dirMap.getMutex());
	_dirMap.addRangeLocked(range);
	_dirMap.applyToRangeLocked(range, [handle](DirectoryEntry &entry) -> bool {
		entry.setHome(handle);
		return true;
	});
}
