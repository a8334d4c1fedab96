/*
 * Polls the library for tasks the accelerators ask the host to run and takes each along one path:
 * look up its type, check type and request, stage the copies into host buffers, pack the
 * arguments, run the body, write results back, report. serviceLoop drives the polling and runTask
 * is the path; the checks come before any buffer is allocated. Two atomic flags link the service
 * to its stopper: shutdownService sets _stopService, and serviceCompleted answers with
 * _finishedService.
 */
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FPGAReverseOffload.hpp"
#include "instrument/api/InstrumentFPGAEvents.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "memory/allocator/jemalloc/MemoryAllocator.hpp"
#include "memory/allocator/devices/FPGAPinnedAllocator.hpp"
#include "system/BlockingAPI.hpp"
#include "tasks/SpawnFunction.hpp"
#include "tasks/TaskInfoData.hpp"

namespace {
	std::string typeLabel(const kordo_task_info_t *info)
	{
		// A null info or a null task_type_data still gives a printable label, so error messages
		// can be built from either.
		const TaskInfoData *data = (info != nullptr) ? (const TaskInfoData *) info->task_type_data : nullptr;
		return (data != nullptr) ? data->getTaskTypeLabel() : std::string("(unregistered)");
	}

	std::string typeName(const kordo_task_info_t *info, uint64_t type)
	{
		return typeLabel(info) + " (" + std::to_string(type) + ")";
	}

	//! The bytes of the arguments block: every argument's bytes inside it,
	//! whatever padding the offsets leave.
	size_t argsBlockSize(const kordo_task_info_t *info)
	{
		// size is the plain sum and end the furthest byte used: 4 bytes at offset 0 and 8 bytes at
		// offset 8 give 12 and 16, so the block gets 16. With no arguments both stay 0. The casts
		// to size_t rely on checkHostType having refused negative sizes and offsets.
		size_t size = 0, end = 0;
		for (int j = 0; j < info->num_args; j++) {
			size += (size_t) info->sizeof_table[j];
			const size_t last = (size_t) info->offset_table[j] + (size_t) info->sizeof_table[j];
			if (last > end)
				end = last;
		}
		return (end > size) ? end : size;
	}
} // namespace

FPGAReverseOffload::FPGAReverseOffload(FPGAPinnedAllocator &allocator, uint64_t pollingPeriodUs, bool isPinnedPolling,
	bool isInstrumented) :
	_stopService(false),
	_finishedService(false),
	_pollingPeriodUs(pollingPeriodUs),
	_allocator(allocator),
	_isPinnedPolling(isPinnedPolling),
	_isInstrumented(isInstrumented),
	_pause([](uint64_t us) { BlockingAPI::waitForUs(us); })
{
}

void FPGAReverseOffload::initializeService()
{
	SpawnFunction::spawnFunction(serviceFunction, this, serviceCompleted, this, "FPGA reverse offload service", false);
}

void FPGAReverseOffload::shutdownService()
{
	// The release pairs with the acquire in stopRequested. The wait below has no timeout and only
	// serviceCompleted ends it, so the service must have been started before.
	_stopService.store(true, std::memory_order_release);
	while (!_finishedService.load(std::memory_order_acquire)) {
	}
}

void FPGAReverseOffload::serviceFunction(void *data)
{
	assert(data != nullptr);
	((FPGAReverseOffload *) data)->serviceLoop();
}

void FPGAReverseOffload::serviceCompleted(void *data)
{
	FPGAReverseOffload *service = (FPGAReverseOffload *) data;
	assert(service != nullptr);
	// serviceLoop returns only after a stop request, so the flag is already set here.
	assert(service->stopRequested());
	service->_finishedService.store(true, std::memory_order_release);
}

void FPGAReverseOffload::serviceLoop()
{
	Instrument::startFPGAInstrumentation();
	// The same pointer goes into each poll and is freed once after the loop, so runTask must
	// neither free the record nor keep it.
	mirtu_newtask *task = nullptr;
	while (!stopRequested()) {
		bool found = false;
		// Pinned polling stays in this inner loop until the stop and never pauses between polls.
		// Otherwise the body runs once per pass: a request found leads straight to the next poll,
		// and an empty poll pauses first.
		do {
			const mirtu_stat status = mirtuTryGetNewTask(&task);
			if (status == MIRTU_SUCCESS) {
				found = true;
				runTask(task);
			} else {
				// An entry the library refused stays queued: the hardware
				// could never be answered, and polling on would spin.
				FatalErrorHandler::failIf(status != MIRTU_PENDING,
					"Mirtu: Can't take a new task from the accelerators (status ", (int) status, ")");
			}
		} while (_isPinnedPolling && !stopRequested());
		if (!found)
			_pause(_pollingPeriodUs);
	}
	// The record is the library's block, resized in place: the C library's.
	free(task);
}

void FPGAReverseOffload::checkHostType(const kordo_task_info_t *info)
{
	assert(info != nullptr);
	const std::string name = typeLabel(info);
	FatalErrorHandler::failIf(info->num_args < 0, "Reverse offload: host task type ", name, " has ",
		info->num_args, " arguments");
	for (int j = 0; j < info->num_args; j++) {
		// Sizes 0 to 8 pass. A size of -1 would become a huge size_t in argsBlockSize and in the
		// memcpy of runTask.
		const int size = info->sizeof_table[j];
		FatalErrorHandler::failIf(size < 0 || size > MaxArgumentSize, "Reverse offload: host task type ", name,
			": argument ", j, " is ", size, " bytes wide; at most ", MaxArgumentSize, " are supported");
		FatalErrorHandler::failIf(info->offset_table[j] < 0, "Reverse offload: host task type ", name,
			": argument ", j, " has the offset ", info->offset_table[j]);
	}
	FatalErrorHandler::failIf(info->implementation_count < 1 || info->implementations == nullptr
		|| info->implementations[0].run == nullptr, "Reverse offload: host task type ", name, " has no body");
}

void FPGAReverseOffload::checkRequest(const mirtu_newtask &task, const kordo_task_info_t *info) const
{
	const std::string name = typeName(info, task.typeInfo);
	// Surplus argument words are accepted and simply not packed; with too few, runTask would read
	// words the request does not have.
	FatalErrorHandler::failIf(task.numArgs < (size_t) info->num_args, "Reverse offload: request of type ", name,
		": numArgs ", task.numArgs, " is below the type's ", info->num_args, " arguments");
	for (size_t c = 0; c < task.numCopies; c++) {
		const mirtu_newtask_copy &copy = task.copies[c];
		// runTask stores a buffer address in args[argIdx], so with numArgs 3 only the indices 0 to
		// 2 may pass.
		FatalErrorHandler::failIf(copy.argIdx >= task.numArgs, "Reverse offload: request of type ", name,
			": copy ", c, " has argIdx ", (unsigned) copy.argIdx, ", not below numArgs ", task.numArgs);
		FatalErrorHandler::failIf(copy.size == 0, "Reverse offload: request of type ", name, ": copy ", c,
			" has size 0");
		FatalErrorHandler::failIf(!_allocator.contains((uint64_t) (uintptr_t) copy.address, (uint64_t) copy.size),
			"Reverse offload: request of type ", name, ": copy ", c, " at address ", copy.address, " of size ",
			copy.size, " is outside the accelerator's memory pool");
	}
}

void FPGAReverseOffload::runTask(mirtu_newtask *task)
{
	assert(task != nullptr);
	const reverse_map_t &types = getReverseMap();
	auto found = types.find(task->typeInfo);
	FatalErrorHandler::failIf(found == types.end(), "Device subtype ", task->typeInfo, " not found in reverse map");
	const kordo_task_info_t *info = found->second;
	// The type is checked first because checkRequest casts num_args to size_t, where a negative
	// count would look enormous.
	checkHostType(info);
	checkRequest(*task, info);

	if (_isInstrumented)
		Instrument::emitReverseOffloadingEvent(EventValue, 0);

	std::vector<void *> buffers(task->numCopies, nullptr);
	for (size_t c = 0; c < task->numCopies; c++) {
		// The body needs host addresses, so the buffer's address replaces the word at argIdx; this
		// must happen before the words are packed below. Bit 0x1 fills the buffer from FPGA
		// memory, and without it nothing is copied in.
		const mirtu_newtask_copy &copy = task->copies[c];
		buffers[c] = MemoryAllocator::alloc(copy.size);
		task->args[copy.argIdx] = (uint64_t) (uintptr_t) buffers[c];
		if (copy.flags & 0x1)
			_allocator.memcpy(buffers[c], copy.address, copy.size, MIRTU_ACC_TO_HOST);
	}

	const size_t blockSize = argsBlockSize(info);
	// One byte at least: the allocator's zero-size block would be shared.
	char *argsBlock = (char *) MemoryAllocator::alloc(blockSize > 0 ? blockSize : 1);
	// Little-endian: an argument's bytes are its word's low-order bytes.
	for (int j = 0; j < info->num_args; j++)
		memcpy(argsBlock + info->offset_table[j], &task->args[j], (size_t) info->sizeof_table[j]);

	// A direct call of the first implementation, so the copies back start only after the body has
	// returned.
	info->implementations[0].run(argsBlock, nullptr, nullptr);

	for (size_t c = 0; c < task->numCopies; c++) {
		const mirtu_newtask_copy &copy = task->copies[c];
		// Bit 0x2 asks for the write-back: flags of 3 copy both ways, while flags of 1 leave FPGA
		// memory as it was.
		if (copy.flags & 0x2)
			_allocator.memcpy(copy.address, buffers[c], copy.size, MIRTU_HOST_TO_ACC);
		MemoryAllocator::free(buffers[c], copy.size);
	}

	if (_isInstrumented)
		Instrument::emitReverseOffloadingEvent(EventValue, 1);

	// Comes after the write-backs, because the accelerator may use the results once it learns that
	// the task has ended.
	report(*task);
	MemoryAllocator::free(argsBlock, blockSize > 0 ? blockSize : 1);
}

void FPGAReverseOffload::report(const mirtu_newtask &task)
{
	// A full spawn-in queue empties as the hardware consumes it; the
	// accelerator waits for this report, so it is retried, not dropped.
	mirtu_stat status;
	// The notification is tried at least once, even after a stop request. MIRTU_ENOENTRY can leave
	// this loop only when a stop was requested, and is then not fatal; any other failure is.
	while ((status = mirtuNotifyFinishedTask(task.parentId, task.taskId)) == MIRTU_ENOENTRY && !stopRequested())
		_pause(_pollingPeriodUs);
	FatalErrorHandler::failIf(status != MIRTU_SUCCESS && status != MIRTU_ENOENTRY,
		"Mirtu: Can't notify the end of a reverse-offloaded task (status ", (int) status, ")");
}
