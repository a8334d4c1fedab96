/*
 * Runs tasks and memory copies on one FPGA device through the mirtu library. The constructor
 * groups the device's accelerators by type; generateDeviceEvironment picks one and creates a
 * hardware task on it, callBody or submitDevice send its arguments through submitArguments, and
 * the predicate from getDeviceSubmissionFinished reports the end. Work for a stream has two steps:
 * an executor starts it and returns a predicate, which answers true once the work is done.
 * Completions find their owner by address, so an environment must neither move nor be freed before
 * its task is drained.
 */
#include <atomic>
#include <cassert>
#include <cstring>
#include <functional>

#include "FPGAAccelerator.hpp"
#include "hardware/HardwareInfo.hpp"
#include "hardware/device/directory/DeviceDirectory.hpp"
#include "hardware/hwinfo/DeviceInfo.hpp"
#include "instrument/api/InstrumentFPGAEvents.hpp"
#include "lowlevel/FatalErrorHandler.hpp"
#include "support/config/ConfigVariable.hpp"
#include "tasks/SpawnFunction.hpp"
#include "tasks/Task.hpp"
#include "tasks/TaskInfoData.hpp"

namespace {
	// Only the exact value "lumo" counts as tracing; the constructor uses the answer for the
	// reverse offload as well as for the instrumentation services.
	bool isTracing()
	{
		return ConfigVariable<std::string>("version.instrument").getValue() == "lumo";
	}

	// drainFinished casts the id straight back to a kordo_fpga_device_environment_t pointer, so
	// the address must be that of the fpga member and not of some other part of the environment.
	inline mirtu_task_id idOf(const DeviceEnvironment &environment)
	{
		return (mirtu_task_id) (uintptr_t) &environment.fpga;
	}

	// Task infos without type data get a placeholder, so that the fatal messages of checkArguments
	// can be built for them too.
	std::string typeLabel(const kordo_task_info_t *taskInfo)
	{
		const TaskInfoData *data = (const TaskInfoData *) taskInfo->task_type_data;
		return (data != nullptr) ? data->getTaskTypeLabel() : std::string("(unregistered)");
	}

	//! A forced-async copy: the spawned function's body and completion.
	struct ForcedCopy {
		std::function<void()> _copy;
		// Belongs to the predicate that polls it, not to this struct, which is deleted before the
		// flag turns true.
		std::atomic<bool> *_done;

		static void body(void *self)
		{
			ForcedCopy *copy = (ForcedCopy *) self;
			copy->_copy();
		}

		static void completed(void *self)
		{
			ForcedCopy *copy = (ForcedCopy *) self;
			// The flag's address is saved before the delete, and the store comes last: as soon as
			// the predicate sees true it may delete the flag, so nothing here may touch it
			// afterwards.
			std::atomic<bool> *done = copy->_done;
			delete copy;
			done->store(true, std::memory_order_release);
		}
	};

	//! A copy in the configured mode: the task library's asynchronous copy,
	//! a synchronous one in a spawned function (forced async), or a
	//! synchronous one run when the stream reaches it.
	Accelerator::executor_t copyExecutor(const FPGAPinnedAllocator *allocator, FPGAAccelerator::mem_sync_type_t mode,
		void *dst, void *src, size_t size, mirtu_memcpy_kind kind, const char *label)
	{
		switch (mode) {
			case FPGAAccelerator::REAL_ASYNC:
				return Accelerator::executor_t([allocator, dst, src, size, kind]() -> Accelerator::predicate_t {
					mirtu_memcpy_handle *handle = allocator->memcpyAsync(dst, src, size, kind);
					return Accelerator::predicate_t([allocator, handle]() -> bool { return allocator->testAsyncDestroyOnSuccess(handle); });
				});
			case FPGAAccelerator::FORCED_ASYNC:
				return Accelerator::executor_t([allocator, dst, src, size, kind, label]() -> Accelerator::predicate_t {
					// On the heap because the executor returns at once, while the spawned function
					// and the predicate still share the flag.
					std::atomic<bool> *done = new std::atomic<bool>(false);
					ForcedCopy *copy = new ForcedCopy{[allocator, dst, src, size, kind]() {
						allocator->memcpy(dst, src, size, kind);
					}, done};
					SpawnFunction::spawnFunction(ForcedCopy::body, copy, ForcedCopy::completed, copy, label, false);
					return Accelerator::predicate_t([done]() -> bool {
						// The acquire pairs with the release in completed, so whoever sees true
						// also sees the effects of the copy.
						if (!done->load(std::memory_order_acquire))
							return false;
						// The flag is gone from here on: the predicate must not be called again
						// after it has returned true.
						delete done;
						return true;
					});
				});
			// The copy happens in the predicate and not in the executor, so the first poll blocks
			// its thread for the whole copy and then reports it finished. A mode outside the enum
			// is handled the same way.
			case FPGAAccelerator::SYNC:
			default:
				return Accelerator::executor_t([allocator, dst, src, size, kind]() -> Accelerator::predicate_t {
					return Accelerator::predicate_t([allocator, dst, src, size, kind]() -> bool {
						allocator->memcpy(dst, src, size, kind);
						return true;
					});
				});
		}
	}
} // namespace

// Called from the constructor, so a bad setting stops the program when the device is set up and
// not at its first copy.
FPGAAccelerator::mem_sync_type_t FPGAAccelerator::parseMemSyncType(const std::string &value)
{
	if (value == "async")
		return REAL_ASYNC;
	if (value == "forced async")
		return FORCED_ASYNC;
	if (value == "sync")
		return SYNC;
	FatalErrorHandler::fail("Config value ", value, " is not valid for devices.fpga.mem_sync_type");
}

// Keeps buildArguments within its array, as that method checks neither sizes nor indices itself.
// callBody and submitDevice both call this before any argument is copied.
void FPGAAccelerator::checkArguments(const kordo_task_info_t *taskInfo)
{
	assert(taskInfo != nullptr);
	FatalErrorHandler::failIf(taskInfo->num_args < 0 || taskInfo->num_args > MaxArguments,
		"FPGA task type ", typeLabel(taskInfo), " has ", taskInfo->num_args, " arguments; at most ",
		MaxArguments, " are supported");
	for (int i = 0; i < taskInfo->num_args; i++) {
		// A size of 0 is accepted and leaves the slot 0. A 9-byte argument would spill into the
		// next slot, or past the end of the array from slot 15.
		const int size = taskInfo->sizeof_table[i];
		FatalErrorHandler::failIf(size < 0 || size > MaxArgumentSize,
			"FPGA task type ", typeLabel(taskInfo), ": argument ", i, " is ", size, " bytes wide; at most ",
			MaxArgumentSize, " are supported");
	}
	for (int j = 0; j < taskInfo->num_symbols; j++) {
		// This index later selects the slot that a symbol's delta is added to, so it must name an
		// argument that exists.
		const int index = taskInfo->arg_idx_table[j];
		FatalErrorHandler::failIf(index < 0 || index >= taskInfo->num_args,
			"FPGA task type ", typeLabel(taskInfo), ": symbol ", j, " names argument ", index,
			", which it does not have");
	}
}

// For example, a 4-byte argument 7 becomes the word 7. A pointer 0x1010 whose symbol has host base
// 0x1000 and device base 0x5000 gets the delta 0x4000 and becomes 0x5010: the offset within the
// allocation is kept.
void FPGAAccelerator::buildArguments(const void *argsBlock, const kordo_task_info_t *taskInfo,
	const std::vector<uint64_t> &symbolDeltas, uint64_t values[MaxArguments])
{
	// The caller's array is uninitialized, and an argument narrower than 8 bytes fills only part
	// of its slot; without this the upper bytes would be garbage.
	memset(values, 0, sizeof(uint64_t) * MaxArguments);
	const char *block = (const char *) argsBlock;
	// Little-endian: the low bytes of the slot take the argument's bytes.
	for (int i = 0; i < taskInfo->num_args; i++)
		memcpy(&values[i], block + taskInfo->offset_table[i], taskInfo->sizeof_table[i]);
	// Unsigned addition wraps modulo 2^64, so a device base below the host base works too: host
	// 0x5000 and device 0x1000 give a delta of 2^64 - 0x4000, and 0x5010 becomes 0x1010.
	for (size_t j = 0; j < symbolDeltas.size() && (int) j < taskInfo->num_symbols; j++)
		values[taskInfo->arg_idx_table[j]] += symbolDeltas[j];
}

FPGAAccelerator::FPGAAccelerator(int fpgaDeviceIndex) :
	Accelerator(fpgaDeviceIndex, kordo_fpga_device,
		ConfigVariable<unsigned int>("devices.fpga.streams").getValue(),
		ConfigVariable<unsigned int>("devices.fpga.polling.period_us").getValue(),
		ConfigVariable<bool>("devices.fpga.polling.pinned").getValue()),
	_mem_sync_type(SYNC),
	_allocator(fpgaDeviceIndex),
	accCount(0),
	_reverseOffload(_allocator, _pollingPeriodUs, _isPinnedPolling, isTracing())
{
	// Replaces the SYNC placeholder of the initializer list.
	_mem_sync_type = parseMemSyncType(ConfigVariable<std::string>("devices.fpga.mem_sync_type").getValue());

	size_t count = 0;
	FatalErrorHandler::failIf(mirtuGetNumAccs(fpgaDeviceIndex, &count) != MIRTU_SUCCESS,
		"Mirtu: Can't get number of accelerators");
	std::vector<mirtu_acc_handle> handles(count);
	size_t listed = 0;
	FatalErrorHandler::failIf(mirtuGetAccs(fpgaDeviceIndex, count, handles.data(), &listed) != MIRTU_SUCCESS,
		"Mirtu: Can't get the accelerators");
	// The second call may list fewer accelerators than the first one counted; the surplus null
	// handles are dropped before anything uses them.
	handles.resize(listed);
	accCount = (unsigned int) listed;
	for (mirtu_acc_handle handle : handles) {
		mirtu_acc_info info;
		FatalErrorHandler::failIf(mirtuGetAccInfo(handle, &info) != MIRTU_SUCCESS,
			"Mirtu: Can't get the accelerator information");
		// Operator [] creates the group at the first handle of a type. Handles are appended in the
		// order listed, which fixes both the round robin and what firstOfType returns.
		_inner_accelerators[info.type]._accelHandle.push_back(handle);
	}

	// A device without accelerators has no clock to read.
	if (isTracing() && !handles.empty()) {
		// The two clocks are read one right after the other, and this single pair is given to
		// every service: convertTime uses it as the common origin of device and host time. Time
		// passing between the two reads shows up as a constant shift of the converted events.
		uint64_t fpgaStartTime = 0;
		mirtuGetAccCurrentTime(handles[0], &fpgaStartTime);
		const uint64_t cpuStartTime = Instrument::getCPUTimeForFPGA();
		acceleratorInstrumentationServices.reset(new FPGAAcceleratorInstrumentation[accCount]);
		for (unsigned int i = 0; i < accCount; i++) {
			FPGAAcceleratorInstrumentation::HandleWithInfo handle;
			handle.handle = handles[i];
			mirtuGetAccInfo(handles[i], &handle.info);
			handle.startTimeFpga = fpgaStartTime;
			handle.startTimeCpu = cpuStartTime;
			acceleratorInstrumentationServices[i].setHandle(handle);
		}
	}
}

FPGAAccelerator::~FPGAAccelerator()
{
	acceleratorInstrumentationServices.reset();
	_inner_accelerators.clear();
}

// The instrumentation services exist only when tracing, so their pointer doubles as the switch
// here and in shutdownService. Each of their initializeService calls waits until its thread is
// running.
void FPGAAccelerator::initializeService()
{
	Accelerator::initializeService();
	if (ConfigVariable<bool>("devices.fpga.reverse_offload").getValue())
		_reverseOffload.initializeService();
	if (acceleratorInstrumentationServices) {
		for (unsigned int i = 0; i < accCount; i++) {
			FPGAAcceleratorInstrumentation &service = acceleratorInstrumentationServices[i];
			// The accelerator's number is its service's CPU.
			service.initializeService((int) service.getHandle().info.id);
		}
	}
}

void FPGAAccelerator::shutdownService()
{
	Accelerator::shutdownService();
	// The setting is read anew and must still have the value it had in initializeService, or a
	// service would be stopped that was never started, or the reverse.
	if (ConfigVariable<bool>("devices.fpga.reverse_offload").getValue())
		_reverseOffload.shutdownService();
	if (acceleratorInstrumentationServices) {
		for (unsigned int i = 0; i < accCount; i++)
			acceleratorInstrumentationServices[i].shutdownService();
	}
}

std::vector<mirtu_acc_handle> FPGAAccelerator::getAcceleratorsOfType(uint64_t type) const
{
	auto group = _inner_accelerators.find(type);
	if (group == _inner_accelerators.end())
		return {};
	return group->second._accelHandle;
}

// Does not advance the round robin: copies between devices use the same send and receive
// accelerators each time.
mirtu_acc_handle FPGAAccelerator::firstOfType(uint64_t type) const
{
	auto group = _inner_accelerators.find(type);
	FatalErrorHandler::failIf(group == _inner_accelerators.end() || group->second._accelHandle.empty(),
		"Device subtype ", type, " not found");
	return group->second._accelHandle[0];
}

void FPGAAccelerator::generateDeviceEvironment(DeviceEnvironment &environment, const kordo_task_implementation_info_t *implementation)
{
	const device_subtype_map_t &subtypes = getDeviceSubtypeMap();
	auto known = subtypes.find(implementation);
	// An implementation that was not registered gets type 0, which ends in the fatal error below
	// unless the device has accelerators of type 0.
	const uint64_t type = (known != subtypes.end()) ? known->second : 0;

	auto group = _inner_accelerators.find(type);
	FatalErrorHandler::failIf(group == _inner_accelerators.end() || group->second._accelHandle.empty(),
		"Device subtype ", type, " not found");
	_fpgaAccel &accelerators = group->second;
	// With three accelerators of the type, idx 0, 1, 2, 3 selects handles 0, 1, 2, 0. The group is
	// not empty here, so the modulo has a nonzero divisor.
	mirtu_acc_handle accelerator = accelerators._accelHandle[accelerators.idx % accelerators._accelHandle.size()];
	accelerators.idx++;

	mirtu_task_handle handle = nullptr;
	mirtu_stat status = mirtuCreateTask(idOf(environment), accelerator, 0, MIRTU_COMPUTE_ENABLE, &handle);
	FatalErrorHandler::failIf(status != MIRTU_SUCCESS, "Mirtu: Can't create a task (status ", (int) status, ")");
	environment.fpga.taskHandle = handle;
	// The task is created but not yet submitted, so nobody can mark it finished yet and a relaxed
	// store is enough. Clearing the flag after submission could erase a completion.
	__atomic_store_n(&environment.fpga.taskFinished, (char) 0, __ATOMIC_RELAXED);
}

void FPGAAccelerator::preRunTask(Task *task)
{
	FatalErrorHandler::failIf(!DeviceDirectoryInstance::useDirectory, "Can't use FPGA Tasks without the directory");
	DeviceDirectoryInstance::instance->register_regions(task);
}

// Expects a handle made by generateDeviceEvironment and a task info that passed checkArguments.
// The arguments must be added before the submission, which lets the hardware task run.
void FPGAAccelerator::submitArguments(const DeviceEnvironment &environment, const void *argsBlock,
	const kordo_task_info_t *taskInfo, const std::vector<uint64_t> &symbolDeltas) const
{
	uint64_t values[MaxArguments];
	buildArguments(argsBlock, taskInfo, symbolDeltas, values);
	mirtu_task_handle handle = environment.fpga.taskHandle;
	mirtu_stat status = mirtuAddArgs((size_t) taskInfo->num_args, 0xFF, values, handle);
	FatalErrorHandler::failIf(status != MIRTU_SUCCESS, "Mirtu: Can't add the task's arguments (status ", (int) status, ")");
	FatalErrorHandler::failIf(mirtuSubmitTask(handle) != MIRTU_SUCCESS, "Mirtu: Submit Task failed");
}

// Only the checks run now; the operation runs later on the stream. It reads the symbol
// translations at that point, so it sees those in place when the body is launched. The task must
// outlive the returned predicate, which points into its environment.
void FPGAAccelerator::callBody(Task *task)
{
	FatalErrorHandler::failIf(!DeviceDirectoryInstance::useDirectory, "Can't use FPGA Tasks without the directory");
	checkArguments(task->getTaskInfo());
	AcceleratorStream *stream = task->getAcceleratorStream();
	assert(stream != nullptr);
	stream->addOperation(executor_t([this, task]() -> predicate_t {
		const kordo_task_info_t *taskInfo = task->getTaskInfo();
		TaskSymbols<SymbolRepresentation> symbols = task->getSymbolInfo();
		// Symbols without an entry or an allocation keep the delta 0, so their pointers reach the
		// device unchanged.
		std::vector<uint64_t> deltas(taskInfo->num_symbols, 0);
		for (int j = 0; j < taskInfo->num_symbols && (size_t) j < symbols.size(); j++) {
			const std::shared_ptr<DeviceAllocation> &allocation = symbols[j].getSymbolTranslation();
			if (allocation != nullptr)
				deltas[j] = (uint64_t) allocation->getDeviceBase() - (uint64_t) allocation->getHostBase();
		}
		DeviceEnvironment &environment = task->getDeviceEnvironment();
		submitArguments(environment, task->getArgsBlock(), taskInfo, deltas);
		return getDeviceSubmissionFinished(environment);
	}));
}

// Submits immediately, without a stream, and takes the translations from a table that needs one
// entry per symbol. With a null table the pointers are passed on as they are. Completion is
// observed through getDeviceSubmissionFinished.
void FPGAAccelerator::submitDevice(const DeviceEnvironment &environment, const void *argsBlock,
	const kordo_task_info_t *taskInfo, const kordo_address_translation_entry_t *translationTable) const
{
	checkArguments(taskInfo);
	std::vector<uint64_t> deltas(taskInfo->num_symbols, 0);
	if (translationTable != nullptr) {
		for (int j = 0; j < taskInfo->num_symbols; j++)
			deltas[j] = (uint64_t) translationTable[j].device_address - (uint64_t) translationTable[j].local_address;
	}
	submitArguments(environment, argsBlock, taskInfo, deltas);
}

template <typename Drain>
void FPGAAccelerator::drainFinished(Drain drain)
{
	mirtu_task_handle handle = nullptr;
	mirtu_task_id id = 0;
	mirtu_stat status;
	while ((status = drain(&handle, &id)) == MIRTU_SUCCESS) {
		// Marking comes last because the owner may free its environment once the flag is set; the
		// hardware task is deleted through the local handle, not through the environment.
		mirtuDeleteTask(&handle);
		markFinished(*(kordo_fpga_device_environment_t *) (uintptr_t) id);
	}
	// The loop normally ends because no finished task is left for now, which is no error.
	assert(status == MIRTU_PENDING);
	(void) status;
}

AcceleratorStream::predicate_t FPGAAccelerator::getDeviceSubmissionFinished(const DeviceEnvironment &environment) const
{
	const int device = _deviceHandler;
	const kordo_fpga_device_environment_t *fpga = &environment.fpga;
	return predicate_t([device, fpga]() -> bool {
		// Drains before looking at its own flag. The drain may take completions of other tasks of
		// this device: if B's predicate picks up A, A's flag is set and A's next poll returns true
		// even though its own drain finds nothing.
		drainFinished([device](mirtu_task_handle *handle, mirtu_task_id *id) {
			return mirtuTryGetFinishedTaskDev(device, handle, id);
		});
		return isFinished(*fpga);
	});
}

std::pair<void *, bool> FPGAAccelerator::accel_allocate(size_t size)
{
	return _allocator.allocate(size);
}

bool FPGAAccelerator::accel_free(void *address)
{
	return _allocator.free(address) != 0;
}

Accelerator::executor_t FPGAAccelerator::copy_in(void *dst, void *src, size_t size, void *) const
{
	// The mode is read when the executor is built, so a later setMemSyncType does not affect
	// copies already queued.
	return copyExecutor(&_allocator, _mem_sync_type, dst, src, size, MIRTU_HOST_TO_ACC, "CopyInFPGA");
}

Accelerator::executor_t FPGAAccelerator::copy_out(void *dst, void *src, size_t size, void *) const
{
	return copyExecutor(&_allocator, _mem_sync_type, dst, src, size, MIRTU_ACC_TO_HOST, "CopyOutFPGA");
}

Accelerator::executor_t FPGAAccelerator::copy_between(void *dst, int dstDevice, void *src, int srcDevice, size_t size, void *) const
{
	// The send half runs on the source device's send accelerator and the
	// receive half on the destination's receive accelerator: each device
	// moves its own memory.
	const FPGAAccelerator *source = this;
	const FPGAAccelerator *destination = this;
	DeviceInfo *info = HardwareInfo::getDeviceInfo(kordo_fpga_device);
	if (info != nullptr) {
		std::vector<Accelerator *> &devices = info->getAccelerators();
		if (srcDevice >= 0 && (size_t) srcDevice < devices.size())
			source = (const FPGAAccelerator *) devices[srcDevice];
		if (dstDevice >= 0 && (size_t) dstDevice < devices.size())
			destination = (const FPGAAccelerator *) devices[dstDevice];
	}
	mirtu_acc_handle sender = source->firstOfType(SendAcceleratorType);
	mirtu_acc_handle receiver = destination->firstOfType(ReceiveAcceleratorType);
	FatalErrorHandler::failIf(!SimpleAllocator::fitsIn32Bits(size), "Mirtu: a copy between devices of ", size, " bytes does not fit in 32 bits");

	return executor_t([=]() -> predicate_t {
		// On the heap because the addresses serve as task ids and must stay fixed while the
		// predicate is copied around.
		DeviceEnvironment *environments = new DeviceEnvironment[2];
		// The first word holds the other side's device index plus one from bit 16 up and the low
		// 32 bits of the local address in the upper half; the second holds the size. Sending from
		// 0x2000 to device 1 gives 0x0000200000020000.
		const uint64_t sendArgs[2] = {
			((uint64_t) (dstDevice + 1) << 16) | ((uint64_t) (uint32_t) (uintptr_t) src << 32), (uint64_t) size };
		const uint64_t receiveArgs[2] = {
			((uint64_t) (srcDevice + 1) << 16) | ((uint64_t) (uint32_t) (uintptr_t) dst << 32), (uint64_t) size };
		const mirtu_acc_handle accelerators[2] = { sender, receiver };
		const uint64_t *arguments[2] = { sendArgs, receiveArgs };
		for (int k = 0; k < 2; k++) {
			mirtu_task_handle handle = nullptr;
			environments[k].fpga.taskFinished = 0;
			FatalErrorHandler::failIf(
				mirtuCreateTask(idOf(environments[k]), accelerators[k], 0, MIRTU_COMPUTE_ENABLE, &handle) != MIRTU_SUCCESS,
				"Mirtu: Can't create a task for a copy between devices");
			environments[k].fpga.taskHandle = handle;
			FatalErrorHandler::failIf(mirtuAddArgs(2, 0xFF, arguments[k], handle) != MIRTU_SUCCESS,
				"Mirtu: Can't add the arguments of a copy between devices");
		}
		// Both halves are fully prepared before either one is submitted.
		for (int k = 0; k < 2; k++)
			FatalErrorHandler::failIf(mirtuSubmitTask(environments[k].fpga.taskHandle) != MIRTU_SUCCESS, "Mirtu: Submit Task failed");
		return predicate_t([environments]() -> bool {
			// The two halves finish on different devices, so this drain names none. It can also
			// collect tasks of other streams, which are marked in their own environments.
			drainFinished([](mirtu_task_handle *handle, mirtu_task_id *id) { return mirtuTryGetFinishedTask(handle, id); });
			if (!isFinished(environments[0].fpga) || !isFinished(environments[1].fpga))
				return false;
			// Only after both flags are set: a drain would otherwise write the missing one into
			// freed memory. The predicate must not be polled again after this.
			delete[] environments;
			return true;
		});
	});
}
