/*
 * Drives a group of member accelerators as one device: it keeps a copy of a host region on each
 * member, moves data between host and copies, and submits one task to the whole group. mapSymbol
 * comes first, because it enters the copies in _translationTable, where the copy calls and
 * callBody find them by exact start address. Copy calls poll private streams and block until done;
 * callBody instead queues an operation on the task's stream. One index selects a member in
 * _cluster, _deviceEnvironments, _acceleratorStreams and a mapping's copies. _translationLock
 * guards the table, not the allocating, copying or freeing.
 */
#include <cassert>
#include <cstdint>
#include <limits>
#include <string>

#include "BroadcasterAccelerator.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "lowlevel/SpinWait.hpp"
#include "tasks/Task.hpp"
#include "tasks/TaskInfoData.hpp"

namespace {
	// Passed down to the checking helpers so that a fatal message names the call the program made,
	// not the helper that noticed the error.
	const char *const MapFunction = "kordo_dist_map_address";
	const char *const UnmapFunction = "kordo_dist_unmap_address";
	const char *const ToAllFunction = "kordo_dist_memcpy_to_all";
	const char *const ScatterFunction = "kordo_dist_scatter";
	const char *const ScattervFunction = "kordo_dist_scatterv";
	const char *const GatherFunction = "kordo_dist_gather";
	const char *const ToDeviceFunction = "kordo_dist_memcpy_to_device";
	const char *const FromDeviceFunction = "kordo_dist_memcpy_from_device";
	const char *const VectorFunction = "kordo_dist_memcpy_vector";

	// A predicate for work that has nothing to wait for: it answers true at its first poll.
	inline Accelerator::predicate_t done()
	{
		return Accelerator::predicate_t([]() -> bool { return true; });
	}

	// Used for error messages only; a task type without registered data still gets a printable
	// label.
	std::string typeLabel(const Task *task)
	{
		const TaskInfoData *data = (const TaskInfoData *) task->getTaskInfo()->task_type_data;
		return (data != nullptr) ? data->getTaskTypeLabel() : std::string("(unregistered)");
	}

	//! host + offset; fatal when that leaves the address space (a 64-bit
	//! offset on a 32-bit platform would otherwise wrap).
	char *hostAt(const char *function, const void *host, uint64_t offset)
	{
		// The bytes left above host. Comparing the offset with this room avoids forming host +
		// offset before it is known not to wrap.
		const uintptr_t room = std::numeric_limits<uintptr_t>::max() - (uintptr_t) host;
		FatalErrorHandler::failIf(offset > (uint64_t) room,
			function, ": host offset ", offset, " from ", host, " is outside the address space");
		return (char *) host + (uintptr_t) offset;
	}

	//! A device copy + offset for size bytes; fatal when the bytes are not
	//! all within the mapping.
	char *deviceAt(const char *function, const void *address, const BroadcasterAccelerator::Mapping &mapping,
		int device, uint64_t offset, uint64_t size)
	{
		// Subtracting instead of adding keeps a huge size from wrapping past the check. With 100
		// bytes mapped, offset 90 and size 20 fail because 20 > 10; offset 100 with size 0 passes.
		// The first test must come first, as it keeps mapping.size - offset from going below zero.
		FatalErrorHandler::failIf(offset > mapping.size || size > mapping.size - offset,
			function, ": bytes [", offset, ", ", offset + size, ") of device ", device, "'s copy lie outside the ",
			mapping.size, " bytes mapped at ", address);
		assert((size_t) device < mapping.copies.size());
		// The mapped size fits in a size_t: mapSymbol checked it.
		return (char *) mapping.copies[device] + (uintptr_t) offset;
	}

	//! base + index * size, without wrapping.
	uint64_t stride(const char *function, uint64_t base, int index, uint64_t size)
	{
		// With base 64 and size 16, device 3 gets 64 + 3 * 16 = 112. The index is a cluster
		// position and so not negative, which the cast to unsigned relies on.
		uint64_t step = 0;
		uint64_t total = 0;
		FatalErrorHandler::failIf(__builtin_mul_overflow((uint64_t) index, size, &step)
				|| __builtin_add_overflow(base, step, &total),
			function, ": the offset of device ", index, " overflows");
		return total;
	}
} // namespace

BroadcasterAccelerator::BroadcasterAccelerator(const std::vector<Accelerator *> &cluster, size_t pollingPeriodUs, bool isPinnedPolling) :
	Accelerator(0, kordo_broadcaster_device, 1, pollingPeriodUs, isPinnedPolling),
	_cluster(cluster),
	_deviceEnvironments(cluster.size()),
	_acceleratorStreams(cluster.size()),
	_translationTable(),
	_translationLock()
{
}

BroadcasterAccelerator::~BroadcasterAccelerator()
{
	// What the program left mapped is not given back here: the members
	// (and the FPGA libraries) are gone by now, their memory with them.
}

// Returns a copy of the entry, so the caller works on it without the lock. The copy holds plain
// device pointers and does not keep their memory allocated: the address must stay mapped until the
// caller's transfers are done.
BroadcasterAccelerator::Mapping BroadcasterAccelerator::lookup(const char *function, const void *address)
{
	std::lock_guard<std::mutex> guard(_translationLock);
	auto found = _translationTable.find(address);
	FatalErrorHandler::failIf(found == _translationTable.end(),
		function, ": ", address, " is not a mapped address (kordo_dist_map_address maps it)");
	return found->second;
}

// The tolerant counterpart of lookup: an unmapped address gives a default Mapping instead of a
// fatal error.
BroadcasterAccelerator::Mapping BroadcasterAccelerator::getMapping(const void *address)
{
	std::lock_guard<std::mutex> guard(_translationLock);
	auto found = _translationTable.find(address);
	return (found == _translationTable.end()) ? Mapping() : found->second;
}

// Must run before devId indexes _cluster, a mapping's copies or a vector of streams. A cluster of
// 4 accepts 0 to 3.
void BroadcasterAccelerator::checkDevice(const char *function, int device) const
{
	FatalErrorHandler::failIf(device < 0 || (size_t) device >= _cluster.size(),
		function, ": device ", device, " is not in the cluster of ", _cluster.size(), " devices");
}

// Polls on the calling thread until no stream has work left. A pass finishes at most one operation
// per stream, so three copies queued on one stream take at least three passes, while three streams
// with one copy each can finish in a single pass.
void BroadcasterAccelerator::serviceToCompletion(std::vector<AcceleratorStream> &streams)
{
	bool pending = true;
	while (pending) {
		pending = false;
		for (AcceleratorStream &stream : streams) {
			// Streams that were given nothing, or have already drained, are skipped.
			if (stream.streamPendingExecutors()) {
				stream.streamServiceLoop();
				// The short circuit skips only the query. Servicing comes before it, so a busy
				// stream does not hold back those after it.
				pending = pending || stream.streamPendingExecutors();
			}
		}
		if (pending)
			spinWait();
	}
	spinWaitRelease();
}

void BroadcasterAccelerator::mapSymbol(const void *address, uint64_t size)
{
	// Checked before the table is touched; the casts of size to size_t further down depend on it.
	FatalErrorHandler::failIf(size > (uint64_t) std::numeric_limits<size_t>::max(),
		MapFunction, ": ", size, " bytes do not fit in this platform's addresses");

	// Stays without copies when the address was not mapped before, so the freeing loop below does
	// nothing then.
	Mapping mapping;
	{
		std::lock_guard<std::mutex> guard(_translationLock);
		auto found = _translationTable.find(address);
		if (found != _translationTable.end()) {
			// Taking the entry out under the lock means that no lookup can return the old copies
			// once they are being freed. Until the new entry is stored, the address counts as
			// unmapped.
			mapping = std::move(found->second);
			_translationTable.erase(found);
		}
	}
	// The earlier copies go back before the new ones are taken: a remap
	// to the same size then fits wherever the first mapping did.
	for (size_t i = 0; i < mapping.copies.size(); i++)
		_cluster[i]->accel_free(mapping.copies[i]);

	mapping.size = size;
	// Replaces the freed pointers and gives each member a slot, at the member's own index.
	mapping.copies.assign(_cluster.size(), nullptr);
	for (size_t i = 0; i < _cluster.size(); i++) {
		std::pair<void *, bool> memory = _cluster[i]->accel_allocate((size_t) size);
		// One member without room is fatal for the whole mapping, so an entry in the table has an
		// allocation on each member.
		FatalErrorHandler::failIf(!memory.second, "Device Allocation: Out of space in device memory");
		mapping.copies[i] = memory.first;
	}

	// Stored only when complete: another thread finds either no entry or one with all its copies
	// filled in.
	std::lock_guard<std::mutex> guard(_translationLock);
	_translationTable[address] = std::move(mapping);
}

// Unlike mapSymbol, which accepts an address with or without an entry, this requires one:
// unmapping the same address twice is fatal. The entry leaves the table before its memory is
// freed, so later lookups fail instead of returning freed copies. Transfers and tasks that use the
// mapping must have finished.
void BroadcasterAccelerator::unmapSymbol(const void *address)
{
	Mapping mapping;
	{
		std::lock_guard<std::mutex> guard(_translationLock);
		auto found = _translationTable.find(address);
		FatalErrorHandler::failIf(found == _translationTable.end(),
			UnmapFunction, ": ", address, " is not a mapped address (kordo_dist_map_address maps it)");
		mapping = std::move(found->second);
		_translationTable.erase(found);
	}
	for (size_t i = 0; i < mapping.copies.size(); i++)
		_cluster[i]->accel_free(mapping.copies[i]);
}

// Sends the same host bytes to the same offset in each member's copy. srcOffset counts from the
// host address, dstOffset from the start of the device copy.
void BroadcasterAccelerator::memcpyToAll(const void *address, uint64_t size, uint64_t srcOffset, uint64_t dstOffset)
{
	const Mapping mapping = lookup(ToAllFunction, address);
	char *source = hostAt(ToAllFunction, address, srcOffset);
	// One stream: the copies run one after the other.
	std::vector<AcceleratorStream> streams(1);
	for (size_t i = 0; i < _cluster.size(); i++) {
		char *copy = deviceAt(ToAllFunction, address, mapping, (int) i, dstOffset, size);
		// The first copy starts here, as the stream is idle; the others queue behind it and start
		// during serviceToCompletion.
		streams[0].addOperation(_cluster[i]->copy_in(copy, source, (size_t) size, nullptr));
	}
	serviceToCompletion(streams);
}

void BroadcasterAccelerator::memcpyToDevice(int devId, const void *address, uint64_t size, uint64_t srcOffset, uint64_t dstOffset)
{
	checkDevice(ToDeviceFunction, devId);
	const Mapping mapping = lookup(ToDeviceFunction, address);
	char *copy = deviceAt(ToDeviceFunction, address, mapping, devId, dstOffset, size);
	std::vector<AcceleratorStream> streams(1);
	streams[0].addOperation(_cluster[devId]->copy_in(copy, hostAt(ToDeviceFunction, address, srcOffset), (size_t) size, nullptr));
	serviceToCompletion(streams);
}

// The offsets change sides compared with memcpyToDevice: srcOffset now lies in the device copy and
// is checked against the mapped size, while dstOffset lies in host memory and is checked only
// against the address space.
void BroadcasterAccelerator::memcpyFromDevice(int devId, void *address, uint64_t size, uint64_t srcOffset, uint64_t dstOffset)
{
	checkDevice(FromDeviceFunction, devId);
	const Mapping mapping = lookup(FromDeviceFunction, address);
	char *copy = deviceAt(FromDeviceFunction, address, mapping, devId, srcOffset, size);
	std::vector<AcceleratorStream> streams(1);
	streams[0].addOperation(_cluster[devId]->copy_out(hostAt(FromDeviceFunction, address, dstOffset), copy, (size_t) size, nullptr));
	serviceToCompletion(streams);
}

// Cuts the host data into consecutive blocks of size bytes, block i for member i, all landing at
// the same recvOffset. With sendOffset 0 and size 256, member 2 receives host bytes 512 to 767.
void BroadcasterAccelerator::scatter(const void *address, uint64_t size, uint64_t sendOffset, uint64_t recvOffset)
{
	const Mapping mapping = lookup(ScatterFunction, address);
	// One stream per member, so the members' copies can overlap in time.
	std::vector<AcceleratorStream> streams(_cluster.size());
	for (size_t i = 0; i < _cluster.size(); i++) {
		char *copy = deviceAt(ScatterFunction, address, mapping, (int) i, recvOffset, size);
		char *source = hostAt(ScatterFunction, address, stride(ScatterFunction, sendOffset, (int) i, size));
		streams[i].addOperation(_cluster[i]->copy_in(copy, source, (size_t) size, nullptr));
	}
	serviceToCompletion(streams);
}

void BroadcasterAccelerator::scatterv(const void *address, const uint64_t *sizes, const uint64_t *sendOffsets, const uint64_t *recvOffsets)
{
	const Mapping mapping = lookup(ScattervFunction, address);
	// Each array is indexed by member below; null is accepted only for an empty cluster, where the
	// loop reads nothing.
	FatalErrorHandler::failIf(!_cluster.empty() && (sizes == nullptr || sendOffsets == nullptr || recvOffsets == nullptr),
		ScattervFunction, ": the sizes and offsets need one element per device");
	std::vector<AcceleratorStream> streams(_cluster.size());
	for (size_t i = 0; i < _cluster.size(); i++) {
		char *copy = deviceAt(ScattervFunction, address, mapping, (int) i, recvOffsets[i], sizes[i]);
		char *source = hostAt(ScattervFunction, address, sendOffsets[i]);
		streams[i].addOperation(_cluster[i]->copy_in(copy, source, (size_t) sizes[i], nullptr));
	}
	serviceToCompletion(streams);
}

// The reverse of scatter: each member sends size bytes from the same sendOffset of its copy, and
// block i lands in host memory at recvOffset + i * size, in member order.
void BroadcasterAccelerator::gather(void *address, uint64_t size, uint64_t sendOffset, uint64_t recvOffset)
{
	const Mapping mapping = lookup(GatherFunction, address);
	std::vector<AcceleratorStream> streams(_cluster.size());
	for (size_t i = 0; i < _cluster.size(); i++) {
		char *copy = deviceAt(GatherFunction, address, mapping, (int) i, sendOffset, size);
		char *target = hostAt(GatherFunction, address, stride(GatherFunction, recvOffset, (int) i, size));
		streams[i].addOperation(_cluster[i]->copy_out(target, copy, (size_t) size, nullptr));
	}
	serviceToCompletion(streams);
}

// Runs a list of copies in one direction, each record naming its own device, size and offsets.
// Records for the same device share a stream and run in list order; those for different devices
// have no order between them. A vectorLen of zero or less copies nothing, but the direction and
// the mapping are still checked.
void BroadcasterAccelerator::memcpyVector(void *address, int vectorLen, kordo_dist_memcpy_info_t *v, kordo_dist_copy_dir_t dir)
{
	FatalErrorHandler::failIf(dir != KORDO_DIST_COPY_TO && dir != KORDO_DIST_COPY_FROM,
		VectorFunction, ": ", (int) dir, " is not a copy direction");
	FatalErrorHandler::failIf(vectorLen > 0 && v == nullptr, VectorFunction, ": ", vectorLen, " copies and no records");
	const Mapping mapping = lookup(VectorFunction, address);
	std::vector<AcceleratorStream> streams(_cluster.size());
	for (int k = 0; k < vectorLen; k++) {
		const kordo_dist_memcpy_info_t &info = v[k];
		checkDevice(VectorFunction, info.devId);
		Accelerator *member = _cluster[info.devId];
		// sendOffset belongs to the source and recvOffset to the destination, so the direction
		// decides which of them is checked against the mapping and which is added to the host
		// address.
		if (dir == KORDO_DIST_COPY_TO) {
			char *copy = deviceAt(VectorFunction, address, mapping, info.devId, info.recvOffset, info.size);
			char *source = hostAt(VectorFunction, address, info.sendOffset);
			streams[info.devId].addOperation(member->copy_in(copy, source, (size_t) info.size, nullptr));
		} else {
			char *copy = deviceAt(VectorFunction, address, mapping, info.devId, info.sendOffset, info.size);
			char *target = hostAt(VectorFunction, address, info.recvOffset);
			streams[info.devId].addOperation(member->copy_out(target, copy, (size_t) info.size, nullptr));
		}
	}
	serviceToCompletion(streams);
}

// Queues the broadcast on the task's stream: the executor submits the task to each member, and the
// predicate it returns holds the stream until all members are done. Since _deviceEnvironments and
// _acceleratorStreams belong to this object and not to the task, two broadcasts must not be in
// progress at once.
void BroadcasterAccelerator::callBody(Task *task)
{
	AcceleratorStream *stream = task->getAcceleratorStream();
	assert(stream != nullptr);
	stream->addOperation(executor_t([this, task]() -> predicate_t {
		const TaskSymbols<DistributedSymbol> symbols = task->getDistSymbolInfo();
		// A zero local_address marks a symbol without an access; such entries keep both addresses
		// zero for all members.
		std::vector<kordo_address_translation_entry_t> table(symbols.size(), kordo_address_translation_entry_t{0, 0});
		std::vector<Mapping> mappings(symbols.size());
		for (size_t s = 0; s < symbols.size(); s++) {
			const void *start = symbols[s].startAddress;
			// A symbol the task has no access on moves nothing.
			if (start == nullptr)
				continue;
			std::lock_guard<std::mutex> guard(_translationLock);
			auto found = _translationTable.find(start);
			// Past this check an optimised build would read the table's end.
			FatalErrorHandler::failIf(found == _translationTable.end(),
				"Broadcast task ", typeLabel(task), ": symbol ", s, " at ", start,
				" is not a mapped address (kordo_dist_map_address maps it)");
			// Copied so that the device addresses can be read below without the lock. The symbols
			// must stay mapped while the members run the task.
			mappings[s] = found->second;
			table[s].local_address = (size_t) (uintptr_t) start;
		}

		// One table serves all members: local addresses stay, and device addresses are rewritten
		// before each submission. It is gone when this executor returns, so a member must be
		// finished with the pointer when submitDevice returns.
		for (size_t j = 0; j < _cluster.size(); j++) {
			for (size_t s = 0; s < symbols.size(); s++) {
				if (table[s].local_address != 0)
					table[s].device_address = (size_t) (uintptr_t) mappings[s].copies[j];
			}
			Accelerator *member = _cluster[j];
			DeviceEnvironment &environment = _deviceEnvironments[j];
			member->generateDeviceEvironment(environment, task->getImplementations());
			member->submitDevice(environment, task->getArgsBlock(), task->getTaskInfo(), table.data());
			// Added after the submission because an idle stream runs the executor at once, which
			// asks the member for its completion predicate. The environment is captured by
			// reference and must stay in place, unchanged, until that predicate answers true.
			_acceleratorStreams[j].addOperation(executor_t([member, &environment]() -> predicate_t {
				return member->getDeviceSubmissionFinished(environment);
			}));
		}

		// The member streams advance only when this predicate is polled. Each poll services all of
		// them, even after one is found pending, and the answer is true once none has work left.
		return predicate_t([this]() -> bool {
			bool pending = false;
			for (AcceleratorStream &memberStream : _acceleratorStreams) {
				memberStream.streamServiceLoop();
				pending = pending || memberStream.streamPendingExecutors();
			}
			return !pending;
		});
	}));
}

// Moves nothing, because createNewDeviceAllocation makes the host region its own device region.
// The real transfers are the members' copies, started by the explicit copy calls above.
Accelerator::executor_t BroadcasterAccelerator::copy_in(void *, void *, size_t, void *) const
{
	return executor_t([]() -> predicate_t { return done(); });
}

Accelerator::executor_t BroadcasterAccelerator::copy_out(void *, void *, size_t, void *) const
{
	return executor_t([]() -> predicate_t { return done(); });
}

// There is no return value after the fatal error, so this relies on fail not returning.
Accelerator::executor_t BroadcasterAccelerator::copy_between(void *, int, void *, int, size_t, void *) const
{
	FatalErrorHandler::fail("The broadcaster does not copy between devices: its members do");
}

// The region stands for itself, so translating an address gives the same address back. No device
// memory is taken, hence the empty release and a result that always reports success.
Accelerator::allocation_result_t BroadcasterAccelerator::createNewDeviceAllocation(const DataAccessRegion &region)
{
	return allocation_result_t(std::make_shared<DeviceAllocation>(region, region, []() {}), true);
}

// Answers true at once; the wait for the members is in the predicate that callBody's executor
// returns.
AcceleratorStream::predicate_t BroadcasterAccelerator::getDeviceSubmissionFinished(const DeviceEnvironment &) const
{
	return done();
}
